#pragma once

#include <linux/filter.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolvenbrisander::test_support {

// The executable the black-box tests run: the program built beside them, or
// the one KOLVEN_PROGRAM_UNDER_TEST names.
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
  // Standard input or output from or to this path instead (opened in the child).
  std::optional<std::filesystem::path> inputFrom;
  std::optional<std::filesystem::path> outputTo;
  // Resource limits (RLIMIT_...) set for it, soft and hard; it never dumps core.
  std::vector<std::pair<int, rlim_t>> limits;
  // Runs it as this user (uid and gid), without supplementary groups.
  std::optional<uid_t> user;
  // A seccomp filter installed just before exec.
  const sock_fprog* seccompFilter = nullptr;
  // Called in the child in place of execve, with the same arguments, when
  // set: for a child that runs the program itself (a small shell). It must
  // make only async-signal-safe calls and never return.
  void (*execute)(char* const* argv, char* const* envp) = nullptr;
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

}  // namespace kolvenbrisander::test_support
