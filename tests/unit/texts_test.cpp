#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/texts.hpp"

namespace kolvenbrisander::texts {
namespace {

// The marks "{1}" to "{9}" in a text, in order of their numbers.
std::vector<char> marksIn(std::string_view text) {
  std::vector<char> marks;
  for (char number = '1'; number <= '9'; ++number) {
    const std::string mark = {'{', number, '}'};
    if (text.find(mark) != std::string_view::npos) {
      marks.push_back(number);
    }
  }
  return marks;
}

// Each language's sentence gets the same values put in: a German text that
// names a value the English one does not (or the other way round) would show
// a bare "{2}", or leave a value out, in that language only, and most
// diagnostics are seen in one language by the tests.
TEST(Texts, BothLanguagesHoldTheSameMarks) {
  for (const auto& [name, pair] : kAllPairs) {
    EXPECT_EQ(marksIn(pair.german), marksIn(pair.english)) << name;
  }
}

// kAllPairs is what the tests of every pair walk: a pair defined in the
// header but missing from it would be checked by none of them.
TEST(Texts, EveryPairOfTheHeaderIsInTheListOfAllPairs) {
  std::ifstream header(KOLVEN_TEXTS_HEADER);
  ASSERT_TRUE(header) << KOLVEN_TEXTS_HEADER;
  const std::string source{std::istreambuf_iterator<char>(header), {}};
  std::set<std::string> listed;
  for (const auto& named : kAllPairs) {
    EXPECT_TRUE(listed.insert(std::string(named.name)).second) << named.name << " twice";
  }
  constexpr std::string_view kDefinition = "inline constexpr Pair ";
  std::size_t defined = 0;
  for (std::size_t at = source.find(kDefinition); at != std::string::npos;
       at = source.find(kDefinition, at + 1)) {
    const std::size_t nameStart = at + kDefinition.size();
    const std::size_t nameEnd = source.find_first_of(" [", nameStart);
    const std::string name = source.substr(nameStart, nameEnd - nameStart);
    if (source.compare(nameEnd, 3, " = ") == 0) {  // kHelpLines[] is checked below
      ++defined;
      EXPECT_TRUE(listed.contains(name)) << name << " is not in kAllPairs";
    }
  }
  EXPECT_GE(defined, 20U) << "the pairs' definitions were not found in " << KOLVEN_TEXTS_HEADER;
  for (std::size_t line = 0; line < std::size(kHelpLines); ++line) {
    EXPECT_TRUE(listed.contains("kHelpLines[" + std::to_string(line) + "]")) << line;
  }
}

// A text missing in one language shows nothing there; a sentence copied into
// the other language's place shows it in the wrong one. Only texts without
// words (an empty line) may be the same in both.
TEST(Texts, EachPairHoldsTwoLanguages) {
  for (const auto& [name, pair] : kAllPairs) {
    EXPECT_FALSE(pair.german.empty()) << name;
    EXPECT_FALSE(pair.english.empty()) << name;
    const bool hasWords = std::any_of(pair.english.begin(), pair.english.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c));
    });
    if (hasWords) {
      EXPECT_NE(pair.german, pair.english) << name;
    }
  }
}

// The texts stay in characters code page 437 has: the English ones in ASCII,
// the German ones in ASCII and the letters ä, ö, ü, Ä, Ö, Ü and ß (written
// here in UTF-8).
TEST(Texts, HoldOnlyCharactersOfCodePage437) {
  const std::string_view germanLetters[] = {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x84",
                                            "\xC3\x96", "\xC3\x9C", "\xC3\x9F"};
  for (const auto& [name, pair] : kAllPairs) {
    for (const unsigned char c : pair.english) {
      EXPECT_LT(c, 0x80) << name << ": English text outside ASCII";
    }
    for (std::size_t i = 0; i < pair.german.size();) {
      if (static_cast<unsigned char>(pair.german[i]) < 0x80) {
        ++i;
        continue;
      }
      const std::string_view letter = pair.german.substr(i, 2);
      const bool known = std::find(std::begin(germanLetters), std::end(germanLetters), letter) !=
                         std::end(germanLetters);
      ASSERT_TRUE(known) << name << ": a character code page 437 may lack at byte " << i;
      i += 2;
    }
  }
}

// A name shown in plain words keeps every character a terminal shows as it
// is; control characters and bytes that are no UTF-8 become visible escapes.
TEST(Texts, ANameShowsItsControlBytesVisibly) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      // Letters, signs, wide and combining characters, and the backslash of a
      // Windows path stay.
      {"C:\\Tauchen\\K\xC3\xB6nigssee \xE2\x82\xAC", "C:\\Tauchen\\K\xC3\xB6nigssee \xE2\x82\xAC"},
      {"e\xCC\x81 \xE6\xBD\x9C \xF0\x9F\x90\xA0 ~", "e\xCC\x81 \xE6\xBD\x9C \xF0\x9F\x90\xA0 ~"},
      {std::string("dives\0", 6), "dives\\0"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      // C1 controls, the one-character CSI among them, are controls too.
      {"\xC2\x80\xC2\x9B"
       "2J\xC2\x9F\xC2\xA0",
       "\\xc2\\x80\\xc2\\x9b"
       "2J\\xc2\\x9f\xC2\xA0"},
      // Not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate.
      {"\x9B"
       "2J \xFF",
       "\\x9b"
       "2J \\xff"},
      {"x\xE2\x82", "x\\xe2\\x82"},
      {"\xC0\xAF \xED\xA0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleName(c.bytes), c.shown) << ::testing::PrintToString(c.bytes);
  }
}

// The UTF-8 bytes of one character.
std::string utf8(char32_t c) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) {
    return {byte(c)};
  }
  if (c < 0x800) {
    return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  }
  if (c < 0x10000) {
    return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  }
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

// Characters a terminal draws as nothing, or that reorder or break the line,
// would let one name pass for another ("m", U+200B, "n" looks like "mn"; U+202E
// turns the rest of the line around): they show as their code points. Their
// visible neighbours, and the format characters drawn as a sign, stay.
TEST(Texts, ANameShowsItsInvisibleFormatCharactersAsCodePoints) {
  const struct {
    char32_t character;
    const char* shown;  // nullptr: the character itself
  } cases[] = {
      {0x00AD, "\\u{00AD}"},    // soft hyphen
      {0x061C, "\\u{061C}"},    // Arabic letter mark
      {0x180E, "\\u{180E}"},    // Mongolian vowel separator
      {0x200B, "\\u{200B}"},    // zero-width space
      {0x200D, "\\u{200D}"},    // zero-width joiner
      {0x200F, "\\u{200F}"},    // right-to-left mark
      {0x2028, "\\u{2028}"},    // line separator
      {0x2029, "\\u{2029}"},    // paragraph separator
      {0x202A, "\\u{202A}"},    // left-to-right embedding
      {0x202E, "\\u{202E}"},    // right-to-left override
      {0x2060, "\\u{2060}"},    // word joiner
      {0x2064, "\\u{2064}"},    // invisible plus
      {0x2066, "\\u{2066}"},    // left-to-right isolate
      {0x2069, "\\u{2069}"},    // pop directional isolate
      {0x206F, "\\u{206F}"},    // nominal digit shapes
      {0xFEFF, "\\u{FEFF}"},    // byte order mark, zero-width no-break space
      {0xFFF9, "\\u{FFF9}"},    // interlinear annotation anchor
      {0xFFFB, "\\u{FFFB}"},    // interlinear annotation terminator
      {0x13430, "\\u{13430}"},  // Egyptian hieroglyph vertical joiner
      {0x1BCA0, "\\u{1BCA0}"},  // shorthand format letter overlap
      {0x1D173, "\\u{1D173}"},  // musical symbol begin beam
      {0xE0001, "\\u{E0001}"},  // language tag
      {0xE0041, "\\u{E0041}"},  // tag latin capital letter A
      {0xE007F, "\\u{E007F}"},  // cancel tag
      // Visible: spaces, a hyphen, the Arabic number sign, an arrow.
      {0x00A0, nullptr},
      {0x200A, nullptr},
      {0x2010, nullptr},
      {0x2027, nullptr},
      {0x202F, nullptr},
      {0x0600, nullptr},
      {0x06DD, nullptr},
      {0x2190, nullptr},
      {0xFFFC, nullptr},
      {0xE0100, nullptr},  // a variation selector joins the letter before, as an accent does
  };
  for (const auto& c : cases) {
    const std::string character = utf8(c.character);
    const std::string shown = c.shown == nullptr ? character : std::string(c.shown);
    EXPECT_EQ(visibleName("m" + character + "n.log"), "m" + shown + "n.log")
        << "U+" << std::hex << static_cast<unsigned long>(c.character);
  }
  // Several in a row, beside a control byte: each on its own.
  EXPECT_EQ(visibleName("\xE2\x80\xAE"
                        "gol.\xE2\x81\xA6x\x1b\xEF\xBB\xBF"),
            "\\u{202E}gol.\\u{2066}x\\x1b\\u{FEFF}");
}

}  // namespace
}  // namespace kolvenbrisander::texts
