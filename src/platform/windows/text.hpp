#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// Texts are UTF-8 inside the program and UTF-16 at the Windows API.

// UTF-8 to UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::wstring toWide(std::string_view utf8);

// Bytes read from a pipe or a file as UTF-8: unchanged when they are valid
// UTF-8, else read in the console's input code page (without a console, the
// system's OEM code page, 437 or 850 in the west), which is what a name
// piped from cmd's echo or written by an old batch file is in.
std::string utf8FromConsoleInput(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view wide);

// The system's own words for a Win32 error code (FormatMessageW), in UTF-8,
// without the trailing line end and full stop; "error N" when the system has
// none.
std::string describeWindowsError(DWORD error);

// The line end of the Windows console and of its redirected output is CR LF:
// copies the front of `text` into `piece` with every line feed that does not
// already follow a carriage return made CR LF, as much as fits, without
// splitting a UTF-8 sequence between pieces (a piece of at least 5 bytes
// always takes some of a text). `previous` is the byte before `text` ('\0'
// at the start) and becomes the last byte taken. Returns how many bytes of
// `text` were taken and how many were written into `piece`. Allocates
// nothing, so that the error report can use it when memory has run out.
struct CrLfPiece {
  std::size_t taken;
  std::size_t written;
};
CrLfPiece withCrLf(std::string_view text, std::span<char> piece, char& previous) noexcept;

}  // namespace kolvenbrisander::platform
