/*
 * Turns the system's time into local calendar fields.
 */
#include "platform/linux/linux_platform.hpp"

#include <ctime>

namespace kolvenbrisander::platform {

LocalDateTime LinuxClock::now() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0: 104 becomes 2004.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace kolvenbrisander::platform
