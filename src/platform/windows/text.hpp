#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// Texts are UTF-8 inside the program and UTF-16 at the Windows API.

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 are read in the console's
// code page instead (without a console, the system's OEM code page, 437 or
// 850 in the west): that is what a name piped from cmd's echo or written by
// an old batch file is in.
std::wstring toWide(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view wide);

// The system's own words for a Win32 error code (FormatMessageW), in UTF-8,
// without the trailing line end and full stop; "error N" when the system has
// none.
std::string describeWindowsError(DWORD error);

// Every line feed that does not already follow a carriage return becomes
// CR LF: the line end of the Windows console and of its redirected output.
std::string withCrLf(std::string_view text);

}  // namespace kolvenbrisander::platform
