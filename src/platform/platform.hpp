#pragma once

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace kolvenbrisander::platform {

// The services a run uses; the program wires the operating system's, tests
// and the fuzzer wire in-memory ones.
struct Platform {
  Console& console;
  FileSystem& files;
  Clock& clock;
};

}  // namespace kolvenbrisander::platform
