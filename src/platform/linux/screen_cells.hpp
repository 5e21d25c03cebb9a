#pragma once

#include <cstddef>
#include <string_view>

namespace kolvenbrisander::platform {

// How a terminal lays out the UTF-8 text of the edited line, cell by cell,
// from fixed tables, whatever the locale: the line editor takes back on the
// screen exactly what a removed character took there.

// The cells a character takes: 0 for one that joins the character before it
// (the marks of every script, variation selectors, the invisible format
// characters such as the zero-width joiner and space, direction marks and
// the word joiner, the vowels and final consonants of decomposed Hangul),
// which a terminal draws on the cell before; 2 for a wide one
// (East Asian Wide and Fullwidth: CJK, Hangul syllables, fullwidth forms,
// emoji), 1 for any other.
std::size_t cellWidth(char32_t character);

// The last character of a line as the screen shows it: a character with the
// zero-width ones that follow it (a letter and its accents). A line that
// starts with zero-width characters has them as a character of 0 cells. A
// byte sequence that is not UTF-8 shows as one replacement character, one
// cell.
struct ShownCharacter {
  std::size_t byteCount = 0;
  std::size_t cells = 0;
};
ShownCharacter lastShownCharacter(std::string_view line);

// The cells the whole line takes.
std::size_t cellsOf(std::string_view line);

// True when the line starts with a zero-width character, which the terminal
// has put on the cell before the line.
bool startsWithZeroWidth(std::string_view line);

}  // namespace kolvenbrisander::platform
