/*
 * Supplies the current local date and time through the Clock interface.
 */
#pragma once

#include "platform/clock.hpp"

namespace kolvenbrisander::platform {

class PosixClock final : public Clock {
 public:
  LocalDateTime now() override;
};

}  // namespace kolvenbrisander::platform
