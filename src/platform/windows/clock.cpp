/*
 * Takes the local time from Windows, cut to the minute.
 */
#include "platform/windows/windows_platform.hpp"

#include <windows.h>

namespace kolvenbrisander::platform {

LocalDateTime WindowsClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  // wMonth already counts January as 1, so nothing is added.
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

}  // namespace kolvenbrisander::platform
