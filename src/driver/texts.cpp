#include "driver/texts.hpp"

#include <algorithm>
#include <iterator>

#include "support/utf8.hpp"

namespace kolvenbrisander::texts {

namespace {

void appendEscaped(std::string& shown, std::string_view bytes) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  for (const char byte : bytes) {
    switch (byte) {
      case '\0': shown += "\\0"; break;
      case '\t': shown += "\\t"; break;
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      default: {
        const auto code = static_cast<unsigned char>(byte);
        shown += "\\x";
        shown += kHexDigits[code >> 4];
        shown += kHexDigits[code & 0x0F];
      }
    }
  }
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

struct Range {
  char32_t first;
  char32_t last;
};

// The format characters (general category Cf) that a terminal or a browser
// draws as nothing, or that reorder or cut what follows them: the soft
// hyphen, the Arabic letter mark, the Mongolian vowel separator, the
// zero-width space, joiners and direction marks, the bidirectional
// embeddings, overrides and isolates, the word joiner and invisible
// operators, the deprecated format characters, the byte order mark, the
// interlinear annotation marks, the Egyptian hieroglyph, shorthand and
// musical format controls and the tag characters; and the line and
// paragraph separators. The few format characters drawn as a sign of their
// own (the number, end-of-ayah and abbreviation signs of Arabic, Syriac and
// Kaithi) are left as they are.
// In order, for the binary search.
constexpr Range kHiddenOrMoving[] = {
    {0x00AD, 0x00AD},   {0x061C, 0x061C},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool hidesOrMovesText(char32_t c) {
  const auto after =
      std::upper_bound(std::begin(kHiddenOrMoving), std::end(kHiddenOrMoving), c,
                       [](char32_t value, const Range& range) { return value < range.first; });
  return after != std::begin(kHiddenOrMoving) && c <= std::prev(after)->last;
}

// "\u{200B}": the code point in upper-case hexadecimal, at least four digits.
void appendCodePoint(std::string& shown, char32_t c) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  shown += "\\u{";
  int shift = 20;
  while (shift > 12 && (c >> shift) == 0) {
    shift -= 4;
  }
  for (; shift >= 0; shift -= 4) {
    shown += kHexDigits[(c >> shift) & 0x0F];
  }
  shown += '}';
}

}  // namespace

std::string visibleName(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const support::Utf8Character read = support::readUtf8(bytes, at);
    const std::string_view character = bytes.substr(at, read.byteCount);
    if (!read.wellFormed || isControl(read.value)) {
      appendEscaped(shown, character);
    } else if (hidesOrMovesText(read.value)) {
      appendCodePoint(shown, read.value);
    } else {
      shown += character;
    }
    at += read.byteCount;
  }
  return shown;
}

std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  filled.reserve(text.size() + 32);
  std::size_t at = 0;
  while (at < text.size()) {
    // The bound on at + 2 keeps the look-ahead inside the text: a "{1" at its very end is copied
    // as plain characters.
    const bool mark = text[at] == '{' && at + 2 < text.size() && text[at + 1] >= '1' &&
                      text[at + 1] <= '9' && text[at + 2] == '}';
    const std::size_t index = mark ? static_cast<std::size_t>(text[at + 1] - '1') : 0;
    if (mark && index < values.size()) {
      filled += values.begin()[index];
      at += 3;
    } else {
      filled += text[at];
      ++at;
    }
  }
  return filled;
}

}  // namespace kolvenbrisander::texts
