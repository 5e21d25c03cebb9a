/*
 * Declares the clock that answers with the Windows local time.
 */
#pragma once

#include "platform/clock.hpp"

namespace kolvenbrisander::platform {

class WindowsClock final : public Clock {
 public:
  LocalDateTime now() override;
};

}  // namespace kolvenbrisander::platform
