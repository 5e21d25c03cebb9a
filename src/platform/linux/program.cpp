#include <unistd.h>

#include <cstddef>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/process.hpp"
#include "platform/program.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace {

using kolvenbrisander::StandardStream;

// The console, with the terminal mode it changed, and the document in
// progress live only inside this call, so that both are restored and removed
// before the process ends by a signal.
int convert(int argc, char** argv, const kolvenbrisander::DocumentKind& kind) {
  using namespace kolvenbrisander;
  platform::LinuxConsole console;
  platform::LinuxFileSystem files;
  platform::LinuxClock clock;
  platform::Platform services{console, files, clock};
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return runConversion(services, arguments, kind).exitCode;
}

// Writes what the stream takes of the text without allocating: this runs
// when memory or the run's own failure handling has given out.
std::size_t writeSome(StandardStream stream, std::string_view text) noexcept {
  const int fd = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  const ssize_t written = ::write(fd, text.data(), text.size());
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

[[noreturn]] void endProcess(int exitCode) noexcept { ::_exit(exitCode); }

constexpr kolvenbrisander::LastResortCalls kLastResort{writeSome, endProcess, "\n"};

// When even an exception cannot be made (the system refuses memory for it),
// the C++ run time ends the program here instead of unwinding; one handler
// per program and language, as a handler takes no arguments.
template <const kolvenbrisander::DocumentKind& kind, kolvenbrisander::Language language>
[[noreturn]] void terminateWithoutMemory() noexcept {
  kolvenbrisander::terminateAsOutOfMemory(kLastResort, kind.diagnosticPrefix, language);
}

}  // namespace

template <const kolvenbrisander::DocumentKind& kind>
int kolvenbrisander::runProgram(int argc, char** argv) {
  using namespace kolvenbrisander;
  // Known before anything is allocated, so that running out of memory while
  // the command line is read is said in the language it asks for.
  const Language language = languageAskedFor(std::span<char* const>(
      argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0));
  std::set_terminate(language == Language::german
                         ? terminateWithoutMemory<kind, Language::german>
                         : terminateWithoutMemory<kind, Language::english>);
  platform::installSignalHandling();
  int exitCode = 0;
  try {
    exitCode = convert(argc, argv, kind);
  } catch (...) {
    // Last resort for a failure outside the run's own error stop (the
    // console could not even be set up, say). The stack is unwound by now,
    // so a document in progress is already gone.
    reportLastResort(kLastResort, kind.diagnosticPrefix, std::current_exception(), language);
    exitCode = kExitOutOfMemory;
  }
  // Also a failed run whose report a request to end cut short ends by it.
  if (exitCode != kExitSuccess) {
    platform::endByTerminationSignal();
  }
  return exitCode;
}

template int kolvenbrisander::runProgram<kolvenbrisander::udcf::kDocumentKind>(int, char**);
template int kolvenbrisander::runProgram<kolvenbrisander::uddf::kDocumentKind>(int, char**);
