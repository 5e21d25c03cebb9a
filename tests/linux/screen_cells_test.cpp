#include <gtest/gtest.h>

#include <string>

#include "platform/linux/screen_cells.hpp"

namespace kolvenbrisander::platform {
namespace {

// The cells of single characters at the edges of the tables' ranges.
TEST(ScreenCells, EachCharacterTakesTheCellsATerminalGivesIt) {
  const struct {
    char32_t character;
    std::size_t cells;
  } cases[] = {
      {U'a', 1},
      {U'\u00E9', 1},
      {U'\u20AC', 1},
      {U'\u2764', 1},  // é, €, ❤
      // Combining marks, variation selectors, joiners.
      {U'\u0300', 0},
      {U'\u036F', 0},
      {U'\u0370', 1},
      {U'\u1AB0', 0},
      {U'\u1DFF', 0},
      {U'\u20D0', 0},
      {U'\u20FF', 0},
      {U'\u2100', 1},
      {U'\uFE00', 0},
      {U'\uFE0F', 0},
      {U'\uFE20', 0},
      {U'\uFE2F', 0},
      {U'\u200D', 0},
      {U'\U000E0100', 0},
      // The marks of other scripts: Hebrew, Arabic, Thai, Devanagari; a
      // vowel sign of Devanagari that takes a cell of its own.
      {U'\u05B4', 0},
      {U'\u064B', 0},
      {U'\u0E31', 0},
      {U'\u0941', 0},
      {U'\u093F', 1},
      // Invisible format characters: the word joiner, the byte order mark,
      // an override, an isolate, the Arabic letter mark, a tag; the soft
      // hyphen and a prepended concatenation mark take a cell.
      {U'\u2060', 0},
      {U'\uFEFF', 0},
      {U'\u202E', 0},
      {U'\u2066', 0},
      {U'\u061C', 0},
      {U'\U000E0041', 0},
      {U'\u00AD', 1},
      {U'\u0600', 1},
      // Kana voicing marks inside the wide kana block; decomposed Hangul.
      {U'\u3099', 0},
      {U'\u3041', 2},
      {U'\u1100', 2},
      {U'\u1161', 0},
      {U'\uAC00', 2},
      // CJK, fullwidth forms and emoji; their narrow neighbours.
      {U'\u4E00', 2},
      {U'\u9FFF', 2},
      {U'\uFF01', 2},
      {U'\uFF61', 1},
      {U'\u231A', 2},
      {U'\u2319', 1},
      {U'\U0001F300', 2},
      {U'\U0001F420', 2},
      {U'\U0001F650', 1},
      {U'\U0001F680', 2},
      {U'\U0001FAF6', 2},
      {U'\U00020000', 2},
      {U'\U0003FFFD', 2},
      {U'\U0003FFFE', 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cellWidth(c.character), c.cells) << std::hex << static_cast<unsigned>(c.character);
  }
}

// What Backspace takes from the end of a line, and the cells of the line.
TEST(ScreenCells, TheLastCharacterIsABaseWithItsZeroWidthCharacters) {
  const struct {
    std::string line;
    std::size_t lastBytes;
    std::size_t lastCells;
    std::size_t lineCells;
    bool startsWithZeroWidth;
  } cases[] = {
      {"", 0, 0, 0, false},
      {"dives", 1, 1, 5, false},
      {"div\xC3\xA9", 2, 1, 4, false},                       // é precomposed
      {"dive\xCC\x81", 3, 1, 4, false},                      // e + U+0301
      {"dive\xCC\x81\xCC\xA3\xEF\xB8\x8F", 8, 1, 4, false},  // two marks and a selector
      {"x\xE6\xBD\x9C", 3, 2, 3, false},                     // 潜, wide
      {"x\xF0\x9F\x90\xA0", 4, 2, 3, false},                 // 🐠, wide
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4, 2, 4, false},  // 👍 and a skin tone: two emoji
      // A joined emoji sequence: each emoji keeps its own two cells.
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 4, 2, 4, false},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D", 7, 2, 2, false},
      // Decomposed Hangul: a leading consonant with its vowel, one wide character.
      {"\xE1\x84\x80\xE1\x85\xA1", 6, 2, 2, false},
      // Marks with nothing before them: a character of no cells of its own.
      {"\xCC\x81", 2, 0, 0, true},
      {"\xCC\x81\xCC\x81x", 1, 1, 1, true},
      // Bytes that are no UTF-8: one replacement character per broken sequence.
      {"d\xFF", 1, 1, 2, false},
      {"d\xE2\x82", 2, 1, 2, false},
      {"\xE9\xCC\x81", 3, 1, 1, false},  // Latin-1 é, then a mark that joins it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    const ShownCharacter last = lastShownCharacter(c.line);
    EXPECT_EQ(last.byteCount, c.lastBytes);
    EXPECT_EQ(last.cells, c.lastCells);
    EXPECT_EQ(cellsOf(c.line), c.lineCells);
    EXPECT_EQ(startsWithZeroWidth(c.line), c.startsWithZeroWidth);
  }
}

}  // namespace
}  // namespace kolvenbrisander::platform
