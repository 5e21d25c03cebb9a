#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "platform/errors.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"

namespace kolvenbrisander::platform {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers do not define.
inline constexpr DWORD kDiskQuotaExceeded = 1295;

// What a Win32 error code means to a user.
constexpr Cause causeOf(DWORD error) noexcept {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Cause::noSuchFile;
    case ERROR_ACCESS_DENIED: return Cause::noPermission;
    case ERROR_WRITE_PROTECT: return Cause::readOnlyFileSystem;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Cause::mediumFull;
    case kDiskQuotaExceeded: return Cause::quotaExceeded;
    case ERROR_FILENAME_EXCED_RANGE: return Cause::nameTooLong;
    case ERROR_DIRECTORY: return Cause::notDirectory;
    case ERROR_TOO_MANY_LINKS: return Cause::tooManyLinks;
    case ERROR_CANT_RESOLVE_FILENAME: return Cause::linkLoop;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return Cause::inputOutput;
    case ERROR_TOO_MANY_OPEN_FILES: return Cause::tooManyOpenFiles;
    case ERROR_FILE_TOO_LARGE: return Cause::fileTooLarge;
    case ERROR_BUSY:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Cause::busy;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return Cause::brokenPipe;
    default: return Cause::other;
  }
}

// The SystemError for a Win32 error code, in the system's own words. A break
// that has arrived wins: the control handler cuts a blocking call short, and
// the call then fails with a code of its own (ERROR_OPERATION_ABORTED).
inline SystemError windowsError(Operation operation, std::string path, DWORD error) {
  checkUserBreak();
  const bool mediumFull = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
  return SystemError(operation, std::move(path), static_cast<int>(error),
                     describeWindowsError(error), mediumFull, Refusal::none, {}, causeOf(error));
}

}  // namespace kolvenbrisander::platform
