#include "driver/texts.hpp"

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

}  // namespace

std::string visibleName(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const support::Utf8Character read = support::readUtf8(bytes, at);
    const std::string_view character = bytes.substr(at, read.byteCount);
    if (!read.wellFormed || isControl(read.value)) {
      appendEscaped(shown, character);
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
