#include "platform/windows/process.hpp"

#include <atomic>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

namespace {

// The process-wide state the control handler shares with the run: it runs on
// a thread of its own and can reach nothing else.
std::atomic<bool> breakRequested{false};
HANDLE mainThread = nullptr;   // whose blocking read the handler cuts short
HANDLE runFinished = nullptr;  // manual-reset event, set by markRunFinished()

// How long the handler of a closing console waits for the clean-up; Windows
// itself ends the process about five seconds after the event.
constexpr DWORD kCleanupWaitMilliseconds = 4000;

}  // namespace

BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  breakRequested = true;
  // A read of piped standard input would otherwise wait for its next byte.
  if (mainThread != nullptr) {
    ::CancelSynchronousIo(mainThread);
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && runFinished != nullptr) {
    // The process ends when this handler returns: give the run the time to
    // remove its temporary file first.
    ::WaitForSingleObject(runFinished, kCleanupWaitMilliseconds);
  }
  return TRUE;
}

void installConsoleControlHandling() {
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &mainThread,
                    0, FALSE, DUPLICATE_SAME_ACCESS);
  runFinished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool userBreakRequested() noexcept { return breakRequested; }

void checkUserBreak() {
  if (userBreakRequested()) {
    throw UserBreak{};
  }
}

void markRunFinished() noexcept {
  if (runFinished != nullptr) {
    ::SetEvent(runFinished);
  }
}

std::wstring_view parametersOf(std::wstring_view commandLine) {
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine.front() == L'"') {
    const std::size_t closing = commandLine.find(L'"', 1);
    end = closing == std::wstring_view::npos ? commandLine.size() : closing + 1;
  } else {
    while (end < commandLine.size() && commandLine[end] > L' ') {
      ++end;
    }
  }
  return commandLine.substr(end);
}

}  // namespace kolvenbrisander::platform
