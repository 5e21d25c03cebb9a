#pragma once

namespace kolvenbrisander::platform {

struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The system's local date and time.
  virtual LocalDateTime now() = 0;
};

}  // namespace kolvenbrisander::platform
