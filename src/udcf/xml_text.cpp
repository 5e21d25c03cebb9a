#include "udcf/xml_text.hpp"

#include <array>
#include <cstddef>

#include "support/utf8.hpp"

namespace kolvenbrisander::udcf {

namespace {

using support::kReplacementCharacter;

// The characters of the bytes 0x80 to 0xFF in code page 437, sixteen to a
// row of the code page in two lines of eight; the bytes below 0x80 are ASCII.
// clang-format off
constexpr std::array<char32_t, 128> kCodePage437Upper = {
    // 0x80: accented letters
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90: accented letters, currency signs
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0: accented letters, ordinals, punctuation
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0: box drawing
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0: box drawing and blocks
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek letters and mathematical signs
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0: mathematical signs, no-break space
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

struct Character {
  char32_t value;
  std::size_t byteCount;  // how many bytes of the text it stands for
};

Character readCodePage437(std::string_view bytes, std::size_t at) {
  const unsigned byte = static_cast<unsigned char>(bytes[at]);
  return {byte < 0x80 ? char32_t{byte} : kCodePage437Upper[byte - 0x80], 1};
}

// A malformed sequence reads as U+FFFD.
Character readUtf8(std::string_view bytes, std::size_t at) {
  const support::Utf8Character read = support::readUtf8(bytes, at);
  return {read.value, read.byteCount};
}

bool mayStandInDocument(char32_t c) { return c >= 0x20 && c != 0x7F && c != 0xFFFE && c != 0xFFFF; }

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string xmlText(std::string_view bytes, OutsideText kind) {
  const bool inComment = kind == OutsideText::typedPath;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  char32_t previous = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const Character read = inComment ? readUtf8(bytes, at) : readCodePage437(bytes, at);
    at += read.byteCount;
    const char32_t c = mayStandInDocument(read.value) ? read.value : kReplacementCharacter;
    if (inComment) {
      if (c == '-' && previous == '-') {
        out += ' ';
      }
      appendUtf8(out, c);
    } else {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: appendUtf8(out, c); break;
      }
    }
    previous = c;
  }
  return out;
}

}  // namespace kolvenbrisander::udcf
