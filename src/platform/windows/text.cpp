/*
 * Converts text between UTF-8 and UTF-16 for the Windows API, words system errors and copies text
 * out in CR LF pieces. Both directions call the API twice, first for the size and then to fill a
 * string of exactly that size. An empty result stands alike for empty input, for input longer than
 * an int can count and for a failed call; utf8FromConsoleInput() builds on this to tell valid
 * UTF-8 from other bytes.
 */
#include "platform/windows/text.hpp"

#include <limits>
#include <memory>

namespace kolvenbrisander::platform {

namespace {

std::wstring convertToWide(UINT codePage, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int length = static_cast<int>(bytes.size());
  const int needed = ::MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), length, wide.data(), needed);
  return wide;
}

}  // namespace

std::wstring toWide(std::string_view utf8) { return convertToWide(CP_UTF8, 0, utf8); }

std::string utf8FromConsoleInput(std::string_view bytes) {
  // MB_ERR_INVALID_CHARS makes the call fail on a bad sequence; with flags of 0 it would put
  // U+FFFD there and succeed.
  if (bytes.empty() || !convertToWide(CP_UTF8, MB_ERR_INVALID_CHARS, bytes).empty()) {
    return std::string(bytes);
  }
  const UINT inputPage = ::GetConsoleCP();
  // An input page of UTF-8 is passed over because the bytes have just failed as UTF-8.
  return toUtf8(
      convertToWide(inputPage != 0 && inputPage != CP_UTF8 ? inputPage : CP_OEMCP, 0, bytes));
}

std::string toUtf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int length = static_cast<int>(wide.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::string describeWindowsError(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // The system allocates the message, so it goes back through LocalFree, even if building the
  // string throws.
  const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(message, &::LocalFree);
  std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : L"";
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) {
    return "error " + std::to_string(error);
  }
  return toUtf8(text);
}

CrLfPiece withCrLf(std::string_view text, std::span<char> piece, char& previous) noexcept {
  std::size_t taken = 0;
  std::size_t written = 0;
  for (; taken < text.size(); ++taken) {
    const char byte = text[taken];
    const bool carriageReturn = byte == '\n' && previous != '\r';
    // An added CR and its line feed are taken together or not at all, so a piece never ends
    // between them.
    if (written + (carriageReturn ? 2 : 1) > piece.size()) {
      break;
    }
    if (carriageReturn) {
      piece[written++] = '\r';
    }
    piece[written++] = byte;
    previous = byte;
  }
  // A UTF-8 sequence cut by the end of the piece goes whole into the next
  // one: back to its lead byte, if that is at most three bytes back and not
  // all that the piece holds. (Neither byte is a line end, so each one taken
  // back is one written.)
  const auto continues = [&text](std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  // With a piece of 5 bytes and "abc" before a three-byte character, the loop stops at taken 5,
  // inside the character. Its lead byte is at 3, so two bytes go back and taken and written both
  // become 3.
  if (taken < text.size() && continues(taken)) {
    std::size_t lead = taken;
    while (lead > 0 && taken - lead < 3 && continues(lead - 1)) {
      --lead;
    }
    if (lead > 1 && static_cast<unsigned char>(text[lead - 1]) >= 0xC0) {
      const std::size_t back = taken - (lead - 1);
      taken -= back;
      written -= back;
      previous = text[taken - 1];
    }
  }
  return {taken, written};
}

}  // namespace kolvenbrisander::platform
