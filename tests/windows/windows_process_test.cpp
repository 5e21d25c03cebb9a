#include "platform/windows/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kolvenbrisander::platform {
namespace {

TEST(WindowsCommandLine, ParametersAreWhatFollowsTheProgramsName) {
  struct Case {
    std::wstring_view commandLine;
    std::wstring_view parameters;
  };
  const Case cases[] = {
      {L"kolvenbrisander.exe", L""},
      {L"kolvenbrisander -e", L" -e"},
      {L"C:\\Tools\\kolvenbrisander.exe\t-e", L"\t-e"},
      {L"\"C:\\Program Files\\kolvenbrisander.exe\" -e", L" -e"},
      {L"\"C:\\Program Files\\kolvenbrisander.exe\"-e", L"-e"},
      {L"kolvenbrisander \"-e\"", L" \"-e\""},  // quotes are kept for the words to refuse
      {L"kolvenbrisander -e -e", L" -e -e"},
      {L"\"unclosed -e", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parametersOf(c.commandLine), c.parameters)
        << std::string(c.commandLine.begin(), c.commandLine.end());
  }
}

// The handler playing the system's part, one event per process (the break
// flag is the process's for good once set): a break is taken and the run
// goes on to its clean-up; at the end of the session (window closed, logoff,
// shutdown) the handler holds the process until the run has finished, and
// lets go as soon as it has; events it does not know are left to others.
TEST(WindowsControlHandlerDeathTest, BreaksAndTheEndOfTheSessionAreTakenOtherEventsLeft) {
  struct Case {
    const char* name;
    DWORD event;
    bool taken;
    bool holdsTheProcess;
  };
  const Case cases[] = {
      {"Ctrl-C", CTRL_C_EVENT, true, false},
      {"Ctrl-Break", CTRL_BREAK_EVENT, true, false},
      {"window closed", CTRL_CLOSE_EVENT, true, true},
      {"logoff", CTRL_LOGOFF_EVENT, true, true},
      {"shutdown", CTRL_SHUTDOWN_EVENT, true, true},
      {"unknown event", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          installConsoleControlHandling();
          std::atomic<bool> returned{false};
          BOOL answer = FALSE;
          std::thread system([&] {
            answer = onConsoleControl(c.event);
            returned = true;
          });
          // Until the handler has either raised the flag or returned.
          while (!userBreakRequested() && !returned) {
            std::this_thread::yield();
          }
          // Then until it returns: a handler that holds the process does not
          // before markRunFinished, so for it the wait runs to its end; one
          // that does not hold it may still be busy a while after raising the
          // flag (its thread not scheduled, or in the system's calls), so it
          // is given 2 s, half the longest hold, and the wait ends as soon as
          // it returns.
          const auto patience =
              c.holdsTheProcess ? std::chrono::milliseconds(200) : std::chrono::milliseconds(2000);
          const auto giveUp = std::chrono::steady_clock::now() + patience;
          while (!returned && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          const bool held = !returned;
          // The process ends about 4 s after the handler's start if nothing lets it go.
          const auto finished = std::chrono::steady_clock::now();
          markRunFinished();
          system.join();
          const bool letGoAtOnce =
              std::chrono::steady_clock::now() - finished < std::chrono::seconds(2);
          const bool passed = (answer == TRUE) == c.taken && userBreakRequested() == c.taken &&
                              held == c.holdsTheProcess && letGoAtOnce;
          std::exit(passed ? 42 : 1);
        },
        ::testing::ExitedWithCode(42), "");
  }
}

}  // namespace
}  // namespace kolvenbrisander::platform
