#include "platform/linux/process.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

namespace {

// The signals that end a run as Ctrl-C does.
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The one piece of process-wide state: a signal handler can reach nothing
// else. The first break signal that arrived, 0 while none has.
volatile std::sig_atomic_t breakSignal = 0;

extern "C" void onBreak(int signal) {
  // The handler runs with every break signal blocked, so the first one stays.
  if (breakSignal == 0) {
    breakSignal = signal;
  }
}

sigset_t breakSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kBreakSignals) {
    sigaddset(&set, signal);
  }
  return set;
}

void ignoreSignal(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, nullptr);
}

// Waits until `fd` can be read or a break signal arrives; false when another
// signal interrupted the wait. The break signals are blocked from before the
// flag is tested until ppoll unblocks them atomically, so none can slip in
// between the test and the wait.
bool awaitInput(int fd) {
  const sigset_t breaks = breakSignalSet();
  sigset_t during{};
  sigprocmask(SIG_BLOCK, &breaks, &during);
  bool interrupted = false;
  if (breakSignal == 0) {
    pollfd input{fd, POLLIN, 0};
    // Any other outcome (ready, hung up, failed) is left to the read that
    // follows or to the flag test below.
    interrupted = ppoll(&input, 1, nullptr, &during) < 0 && errno == EINTR;
  }
  sigprocmask(SIG_SETMASK, &during, nullptr);
  checkUserBreak();
  return !interrupted;
}

// The most a write hands over at a time: what a pipe with room takes whole,
// without waiting (writes of up to PIPE_BUF bytes are never split).
constexpr std::size_t kUnblockedWrite = PIPE_BUF;

// Waits until `fd` has room for a write, or until a break signal arrives;
// false then. As in awaitInput, the break signals are blocked from the test
// of the flag until ppoll unblocks them atomically. Other signals (a
// continue after Ctrl-Z) do not end the wait.
bool awaitRoom(int fd) {
  const sigset_t breaks = breakSignalSet();
  sigset_t during{};
  sigprocmask(SIG_BLOCK, &breaks, &during);
  while (breakSignal == 0) {
    pollfd output{fd, POLLOUT, 0};
    if (ppoll(&output, 1, nullptr, &during) >= 0 || errno != EINTR) {
      break;  // ready, gone or failed: the write that follows tells
    }
  }
  const bool broken = breakSignal != 0;
  sigprocmask(SIG_SETMASK, &during, nullptr);
  return !broken;
}

// True when `fd` takes a write now.
bool hasRoom(int fd) {
  pollfd output{fd, POLLOUT, 0};
  return poll(&output, 1, 0) > 0;
}

}  // namespace

void installSignalHandling() {
  struct sigaction onSignal {};
  onSignal.sa_handler = onBreak;
  onSignal.sa_mask = breakSignalSet();
  onSignal.sa_flags =
      0;  // no SA_RESTART: a blocked read or write returns, so the break is seen at once
  for (const int signal : kBreakSignals) {
    struct sigaction inherited {};
    sigaction(signal, nullptr, &inherited);
    // A request to end that the caller set to be ignored stays ignored:
    // nohup ignores SIGHUP so that a run outlives its terminal, and a shell
    // without job control starts a background job with SIGQUIT ignored.
    // Ctrl-C is always the user's break.
    if (signal != SIGINT && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal, &onSignal, nullptr);
  }
  ignoreSignal(SIGPIPE);
  ignoreSignal(SIGXFSZ);
}

void checkUserBreak() {
  const int signal = breakSignal;
  if (signal != 0) {
    throw UserBreak(signal == SIGINT);
  }
}

ssize_t readUnlessBroken(int fd, void* buffer, std::size_t size,
                         const std::function<void()>& onWake) {
  for (;;) {
    if (onWake) {
      onWake();
    }
    if (!awaitInput(fd)) {
      continue;
    }
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

namespace {

// A write that never waits: what the pipe takes now (RWF_NOWAIT), EAGAIN
// when it takes nothing, EOPNOTSUPP where the file has no such writes.
ssize_t writeNow(int fd, const void* bytes, std::size_t size) {
  iovec piece{const_cast<void*>(bytes), size};
  return ::pwritev2(fd, &piece, 1, -1, RWF_NOWAIT);
}

}  // namespace

ssize_t writeUnlessBroken(int fd, const void* bytes, std::size_t size) {
  for (;;) {
    checkUserBreak();
    const ssize_t written = writeNow(fd, bytes, size);
    if (written >= 0 || (errno != EINTR && errno != EAGAIN && errno != EOPNOTSUPP)) {
      return written;
    }
    if (errno == EINTR) {
      continue;
    }
    // Full, or a file without such writes (a terminal): once there is room,
    // it takes at least what a pipe takes whole.
    if (!awaitRoom(fd)) {
      checkUserBreak();
    }
    const ssize_t handed = ::write(fd, bytes, std::min(size, kUnblockedWrite));
    if (handed >= 0 || errno != EINTR) {
      return handed;
    }
  }
}

void writeOnTheWayOut(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    ssize_t written = writeNow(fd, text.data(), text.size());
    if (written < 0 && (errno == EAGAIN || errno == EOPNOTSUPP)) {
      // After a break nothing waits; before one, a break ends the wait.
      if (breakSignal != 0 ? !hasRoom(fd) : !awaitRoom(fd) && !hasRoom(fd)) {
        return;
      }
      written = ::write(fd, text.data(), std::min(text.size(), kUnblockedWrite));
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void endByTerminationSignal() noexcept {
  const int signal = breakSignal;
  if (signal == 0 || signal == SIGINT) {
    return;
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Not reached: the default action of each of these signals ends the process.
  ::_exit(128 + signal);
}

}  // namespace kolvenbrisander::platform
