#pragma once

#include <cstddef>
#include <string_view>

namespace kolvenbrisander::support {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Character {
  char32_t value;          // U+FFFD for a malformed sequence
  std::size_t byteCount;   // how many bytes of the text it stands for
  bool wellFormed = true;  // false for a malformed sequence
};

// The character of UTF-8 text that starts at `at` (before the text's end). A
// sequence that breaks off counts as one malformed character for the bytes up
// to the break (the longest start of a well-formed sequence, at least one
// byte); the byte that broke it is read anew as the next start. Overlong
// forms, surrogates and values above U+10FFFF are malformed.
inline Utf8Character readUtf8(std::string_view bytes, std::size_t at) {
  const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byteAt(at);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The range of the second byte; the lead bytes E0, ED, F0 and F4 narrow it
  // to rule out overlong forms, surrogates and values above U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) {
      return {kReplacementCharacter, i, false};
    }
    const unsigned next = byteAt(at + i);
    if (next < low || next > high) {
      return {kReplacementCharacter, i, false};
    }
    value = (value << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {value, length};
}

}  // namespace kolvenbrisander::support
