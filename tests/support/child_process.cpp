#include "child_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

namespace kolvenbrisander::test_support {

namespace {

[[noreturn]] void failed(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The test's environment with the entries of `added` put in, each replacing
// an entry of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
  const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = nameOf(*entry);
    if (std::none_of(added.begin(), added.end(),
                     [&](const std::string& other) { return nameOf(other) == name; })) {
      entries.emplace_back(*entry);
    }
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

// The null-terminated array of pointers that exec takes.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// In the child between fork and exec only async-signal-safe calls are made.
// A failure is handed to the parent as the error number on `status`.
[[noreturn]] void abandonChild(int status) {
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(status, &error, sizeof error);
  ::_exit(127);
}

int openStandardStream(const std::optional<std::filesystem::path>& path, int flags, int otherwise) {
  return path ? ::open(path->c_str(), flags | O_NOCTTY) : otherwise;
}

[[noreturn]] void becomeProgram(const ChildSetup& setup, const char* directory, int status,
                                char* const* argv, char* const* envp) {
  if (setup.terminal >= 0) {
    if (::login_tty(setup.terminal) != 0) {
      abandonChild(status);
    }
  } else {
    const int input = openStandardStream(setup.inputFrom, O_RDONLY, setup.input);
    const int output = openStandardStream(setup.outputTo, O_WRONLY, setup.output);
    if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
        ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(setup.errors, STDERR_FILENO) < 0) {
      abandonChild(status);
    }
  }
  if (::chdir(directory) != 0) {
    abandonChild(status);
  }
  // A program that dumps core must not leave the core in the directory under test.
  const rlimit noCore{0, 0};
  if (::setrlimit(RLIMIT_CORE, &noCore) != 0) {
    abandonChild(status);
  }
  for (const auto& [resource, value] : setup.limits) {
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) {
      abandonChild(status);
    }
  }
  if (setup.user &&
      (::setgroups(0, nullptr) != 0 || ::setgid(*setup.user) != 0 || ::setuid(*setup.user) != 0)) {
    abandonChild(status);
  }
  if (setup.seccompFilter != nullptr &&
      (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
       ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, setup.seccompFilter) != 0)) {
    abandonChild(status);
  }
  // The program must set up its own signal handling; it inherits none of ours.
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
    ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.execute != nullptr) {
    ::close(status);  // from here on its own; it reports nothing through the pipe
    setup.execute(argv, envp);
    ::_exit(126);
  }
  ::execve(argv[0], argv, envp);
  abandonChild(status);
}

}  // namespace

std::filesystem::path programUnderTest() {
  // Another build of the program can be tested instead, such as one without a mend.
  const char* other = std::getenv("KOLVEN_PROGRAM_UNDER_TEST");
  return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                            : std::filesystem::path(KOLVEN_PROGRAM);
}

StartedChild startChild(const ChildSetup& setup) {
  // Everything the child needs is made before fork.
  std::vector<std::string> words = {setup.program.string()};
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<std::string> environment = environmentWith(setup.environment);
  const std::vector<char*> argv = pointersTo(words);
  const std::vector<char*> envp = pointersTo(environment);
  const std::string directory = setup.directory.string();

  std::array<int, 2> status{};
  if (::pipe2(status.data(), O_CLOEXEC) != 0) {
    failed("pipe2");
  }
  StartedChild child;
  child.pid = ::fork();
  if (child.pid < 0) {
    failed("fork");
  }
  if (child.pid == 0) {
    ::close(status[0]);
    becomeProgram(setup, directory.c_str(), status[1], argv.data(), envp.data());
  }
  ::close(status[1]);

  // The status pipe closes unread when exec succeeds.
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(child.pid, nullptr, 0);
    child.pid = -1;
    child.launchError = error;
  }
  return child;
}

std::optional<int> waitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      return status;
    }
    if (ended < 0 && errno != EINTR) {
      failed("waitpid");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kolvenbrisander::test_support
