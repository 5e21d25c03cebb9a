#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kolvenbrisander::testing {

// The executable the black-box tests run: the program built beside them.
std::filesystem::path programUnderTest();

// How a child process is started.
struct ChildSetup {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path directory;  // its working directory
  // Environment entries ("NAME=value") put into the test's own, each
  // replacing an entry of the same name.
  std::vector<std::string> environment;
  // Its standard input, output and error; or, when `terminal` is set, the
  // slave side of a pseudo-terminal that becomes its controlling terminal
  // (in a session of its own) and all three streams. The caller's ends of
  // pipes and the terminal's master must be close-on-exec.
  int input = -1;
  int output = -1;
  int errors = -1;
  int terminal = -1;
  // Runs it as the unprivileged user nobody (uid and gid 65534).
  bool unprivileged = false;
};

struct StartedChild {
  pid_t pid = -1;
  // The system's error number when the child could not be set up or the
  // program not started (it is then reaped already, and pid is -1), else 0.
  int launchError = 0;
};

// Forks and starts the program. The child gets default signal dispositions
// and an empty signal mask, whatever the test process has set; between fork
// and exec it makes only async-signal-safe calls.
StartedChild startChild(const ChildSetup& setup);

// The child's wait status once it has ended, or nullopt when it has not by
// the deadline (it is then left running).
std::optional<int> waitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline);

}  // namespace kolvenbrisander::testing
