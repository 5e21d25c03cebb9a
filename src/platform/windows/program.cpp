// The program on Windows, for the entry point of each of the two programs.
// The command line arrives whole, as
// UTF-16, and its parameters go to the conversion as one UTF-8 text, which
// it splits into words itself: no shell has split them, and quotes mean
// nothing to it.
#include <windows.h>

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "driver/texts.hpp"
#include "platform/program.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/windows_platform.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace {

using kolvenbrisander::StandardStream;

// The console and the document in progress live only inside this call, so
// that the document is gone before the process ends. Started by a
// double-click, the program then waits for Enter, so that the result can be
// read before the window closes.
int convert(const kolvenbrisander::DocumentKind& kind) {
  using namespace kolvenbrisander;
  platform::WindowsConsole console;
  platform::WindowsFileSystem files;
  platform::WindowsClock clock;
  platform::Platform services{console, files, clock, platform::Manual::htmlBesideProgram};
  const std::string parameters = platform::toUtf8(platform::parametersOf(::GetCommandLineW()));
  std::vector<std::string> arguments;
  if (!parameters.empty()) {
    arguments.push_back(parameters);
  }
  const RunOutcome outcome = runConversion(services, arguments, kind);
  platform::markRunFinished();
  if (outcome.exitCode != kExitUserBreak && !platform::userBreakRequested() &&
      console.ownsConsoleAlone()) {
    console.waitForEnter(texts::kClosingPrompt.in(outcome.language));
  }
  return outcome.exitCode;
}

// Writes what the stream takes of the text without allocating: this runs
// when memory or the run's own failure handling has given out.
std::size_t writeSome(StandardStream stream, std::string_view text) noexcept {
  const HANDLE handle =
      ::GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD written = 0;
  if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return 0;
  }
  return written;
}

[[noreturn]] void endProcess(int exitCode) noexcept {
  kolvenbrisander::platform::markRunFinished();
  ::ExitProcess(static_cast<UINT>(exitCode));
}

constexpr kolvenbrisander::LastResortCalls kLastResort{writeSome, endProcess, "\r\n"};

// When even an exception cannot be made, the C++ run time ends the program
// here instead of unwinding; one handler per program, as a handler takes no
// arguments.
template <const kolvenbrisander::DocumentKind& kind>
[[noreturn]] void terminateWithoutMemory() noexcept {
  kolvenbrisander::terminateAsOutOfMemory(kLastResort, kind.diagnosticPrefix);
}

}  // namespace

// The command line comes from the system whole, not from argc and argv.
template <const kolvenbrisander::DocumentKind& kind>
int kolvenbrisander::runProgram(int /*argc*/, char** /*argv*/) {
  using namespace kolvenbrisander;
  std::set_terminate(terminateWithoutMemory<kind>);
  platform::installConsoleControlHandling();
  try {
    return convert(kind);
  } catch (...) {
    // Last resort for a failure outside the run's own error stop (the
    // console could not even be set up, say). The stack is unwound by now,
    // so a document in progress is already gone.
    reportLastResort(kLastResort, kind.diagnosticPrefix, std::current_exception());
    platform::markRunFinished();
    return kExitOutOfMemory;
  }
}

template int kolvenbrisander::runProgram<kolvenbrisander::udcf::kDocumentKind>(int, char**);
template int kolvenbrisander::runProgram<kolvenbrisander::uddf::kDocumentKind>(int, char**);
