#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "platform/errors.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"

namespace kolvenbrisander::platform {

// The SystemError for a Win32 error code, in the system's own words. A break
// that has arrived wins: the control handler cuts a blocking call short, and
// the call then fails with a code of its own (ERROR_OPERATION_ABORTED).
inline SystemError windowsError(Operation operation, std::string path, DWORD error) {
  checkUserBreak();
  const bool mediumFull = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
  return SystemError(operation, std::move(path), static_cast<int>(error),
                     describeWindowsError(error), mediumFull);
}

}  // namespace kolvenbrisander::platform
