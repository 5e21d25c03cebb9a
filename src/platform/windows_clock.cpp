/*
 * Reads the system's local time down to the minute; seconds and milliseconds are dropped.
 */
#include "platform/windows_clock.hpp"

#include <windows.h>

namespace kolvenbrisander::platform {

LocalDateTime WindowsClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

}  // namespace kolvenbrisander::platform
