#include <unistd.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "driver/texts.hpp"
#include "platform/posix_clock.hpp"
#include "platform/posix_console.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_process.hpp"

namespace {

// The console, with the terminal mode it changed, and the document in
// progress live only inside this call, so that both are restored and removed
// before the process ends by a signal.
int convert(int argc, char** argv) {
  using namespace kolvenbrisander;
  platform::PosixConsole console;
  platform::PosixFileSystem files;
  platform::PosixClock clock;
  platform::Platform services{console, files, clock};
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return runConversion(services, arguments);
}

// Writes without allocating: this runs when memory or the run's own failure
// handling has given out.
void writeFixed(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The end of a run that failed outside its own error stop, told as that
// stop tells it, in the language the command line asked for.
void reportLastResort(std::exception_ptr failure, bool german) noexcept {
  using namespace kolvenbrisander;
  writeFixed(STDOUT_FILENO, texts::kLastResortReport);
  writeFixed(STDERR_FILENO, texts::kDiagnosticPrefix);
  writeFixed(STDERR_FILENO, describeLastResort(failure, german));
  writeFixed(STDERR_FILENO, "\n");
}

// When even an exception cannot be made (the system refuses memory for it),
// the C++ run time ends the program here instead of unwinding; one handler
// per language, as a handler takes no arguments.
template <bool german>
[[noreturn]] void terminateAsOutOfMemory() noexcept {
  reportLastResort(std::current_exception(), german);
  ::_exit(kolvenbrisander::kExitOutOfMemory);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kolvenbrisander;
  // Known before anything is allocated, so that running out of memory while
  // the command line is read is said in the language it asks for.
  const bool german =
      !asksForEnglish(std::span<char* const>(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0));
  std::set_terminate(german ? terminateAsOutOfMemory<true> : terminateAsOutOfMemory<false>);
  platform::installSignalHandling();
  int exitCode = 0;
  try {
    exitCode = convert(argc, argv);
  } catch (...) {
    // Last resort for a failure outside the run's own error stop (the
    // console could not even be set up, say). The stack is unwound by now,
    // so a document in progress is already gone.
    reportLastResort(std::current_exception(), german);
    exitCode = kExitOutOfMemory;
  }
  // Also a failed run whose report a request to end cut short ends by it.
  if (exitCode != kExitSuccess) {
    platform::endByTerminationSignal();
  }
  return exitCode;
}
