#pragma once

namespace kolvenbrisander::platform {

struct LocalDateTime {
  int year = 0;    // e.g. 2004
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The system's local date and time; never fails.
  virtual LocalDateTime now() = 0;
};

}  // namespace kolvenbrisander::platform
