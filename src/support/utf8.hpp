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

// How many bytes the character that starts with `lead` has in well-formed
// UTF-8: 1 to 4, or 0 for a byte that starts none (a continuation byte, C0,
// C1 and F5 to FF).
constexpr std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

// The character of UTF-8 text that starts at `at` (before the text's end). A
// sequence that breaks off counts as one malformed character for the bytes up
// to the break (the longest start of a well-formed sequence, at least one
// byte); the byte that broke it is read anew as the next start. Overlong
// forms, surrogates and values above U+10FFFF are malformed.
inline Utf8Character readUtf8(std::string_view bytes, std::size_t at) {
  const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byteAt(at);
  const std::size_t length = utf8SequenceLength(static_cast<unsigned char>(lead));
  if (length == 0) {
    return {kReplacementCharacter, 1, false};
  }
  if (length == 1) {
    return {lead, 1};
  }
  // The lead byte's own bits: five, four or three.
  char32_t value = lead & (0x7Fu >> length);
  // The range of the second byte; the lead bytes E0, ED, F0 and F4 narrow it
  // to rule out overlong forms, surrogates and values above U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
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
