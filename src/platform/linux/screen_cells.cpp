#include "platform/linux/screen_cells.hpp"

#include <algorithm>
#include <array>

#include "support/utf8.hpp"

namespace kolvenbrisander::platform {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Characters that take no cell of their own but join the one before: the
// combining diacritical marks (U+0300, the extended ones U+1AB0, the
// supplement U+1DC0, the marks for symbols U+20D0, the half marks U+FE20),
// the variation selectors (U+FE00, U+E0100), the zero-width space, non-joiner
// and joiner with the direction marks (U+200B to U+200F), the ideographic
// tone marks and the combining kana voicing marks, and the medial vowels and
// final consonants of Hangul Jamo, which join a leading consonant.
constexpr std::array<Range, 12> kZeroWidth = {{
    {0x0300, 0x036F},
    {0x1160, 0x11FF},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0x302A, 0x302D},
    {0x3099, 0x309A},
    {0xD7B0, 0xD7FF},
    {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
    {0xE0100, 0xE01EF},
}};

// The characters of East Asian Width W and F (Unicode 14), in order; runs
// are joined across unassigned code points, and the CJK planes 2 and 3 are
// wide as a whole.
// clang-format off
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x3029}, {0x302E, 0x303E}, {0x3041, 0x3096}, {0x309B, 0x3247}, {0x3250, 0x4DBF},
    {0x4E00, 0xA4C6}, {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xF900, 0xFAD9}, {0xFE10, 0xFE19},
    {0xFE30, 0xFE6B}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE3}, {0x16FF0, 0x1B2FB},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAF6}, {0x20000, 0x3FFFD},
};
// clang-format on

template <typename Ranges>
bool inRanges(const Ranges& ranges, char32_t character) {
  const auto after =
      std::upper_bound(std::begin(ranges), std::end(ranges), character,
                       [](char32_t value, const Range& range) { return value < range.first; });
  return after != std::begin(ranges) && character <= std::prev(after)->last;
}

// The width of the character at `at`, and its length in bytes.
struct Cell {
  std::size_t width;
  std::size_t byteCount;
};

Cell cellAt(std::string_view line, std::size_t at) {
  const support::Utf8Character read = support::readUtf8(line, at);
  return {read.wellFormed ? cellWidth(read.value) : 1, read.byteCount};
}

}  // namespace

std::size_t cellWidth(char32_t character) {
  if (inRanges(kZeroWidth, character)) {
    return 0;
  }
  return inRanges(kWide, character) ? 2 : 1;
}

ShownCharacter lastShownCharacter(std::string_view line) {
  ShownCharacter last;
  for (std::size_t at = 0; at < line.size();) {
    const Cell cell = cellAt(line, at);
    if (cell.width > 0 || at == 0) {
      last = {0, cell.width};
    }
    last.byteCount += cell.byteCount;
    at += cell.byteCount;
  }
  return last;
}

std::size_t cellsOf(std::string_view line) {
  std::size_t cells = 0;
  for (std::size_t at = 0; at < line.size();) {
    const Cell cell = cellAt(line, at);
    cells += cell.width;
    at += cell.byteCount;
  }
  return cells;
}

bool startsWithZeroWidth(std::string_view line) {
  return !line.empty() && cellAt(line, 0).width == 0;
}

}  // namespace kolvenbrisander::platform
