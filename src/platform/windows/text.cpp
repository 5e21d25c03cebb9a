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

std::wstring toWide(std::string_view utf8) {
  std::wstring wide = convertToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8);
  if (wide.empty() && !utf8.empty()) {
    const UINT consolePage = ::GetConsoleOutputCP();
    wide = convertToWide(consolePage != 0 && consolePage != CP_UTF8 ? consolePage : CP_OEMCP, 0, utf8);
  }
  return wide;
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
  const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(message, &::LocalFree);
  std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : L"";
  while (!text.empty() &&
         (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) {
    return "error " + std::to_string(error);
  }
  return toUtf8(text);
}

std::string withCrLf(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  char previous = '\0';
  for (const char byte : text) {
    if (byte == '\n' && previous != '\r') {
      converted.push_back('\r');
    }
    converted.push_back(byte);
    previous = byte;
  }
  return converted;
}

}  // namespace kolvenbrisander::platform
