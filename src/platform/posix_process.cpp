#include "platform/posix_process.hpp"

#include <csignal>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

namespace {

// The one piece of process-wide state: a signal handler can reach nothing else.
volatile std::sig_atomic_t breakRequested = 0;

extern "C" void onInterrupt(int /*signal*/) { breakRequested = 1; }

}  // namespace

void installSignalHandling() {
  struct sigaction interrupt {};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = 0;  // no SA_RESTART: a blocked read returns, so the break is seen at once
  sigaction(SIGINT, &interrupt, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool userBreakRequested() noexcept { return breakRequested != 0; }

void checkUserBreak() {
  if (userBreakRequested()) {
    throw UserBreak{};
  }
}

}  // namespace kolvenbrisander::platform
