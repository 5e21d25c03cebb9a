// The program on Windows. The command line arrives whole, as
// UTF-16, and its parameters go to the conversion as one UTF-8 text, which
// it splits into words itself: no shell has split them, and quotes mean
// nothing to it.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "driver/program.hpp"
#include "driver/texts.hpp"
#include "platform/windows_clock.hpp"
#include "platform/windows_console.hpp"
#include "platform/windows_files.hpp"
#include "platform/windows_process.hpp"
#include "platform/windows_text.hpp"

namespace {

// The console and the document in progress live only inside this call, so
// that the document is gone before the process ends. Started by a
// double-click, the program then waits for Enter, so that the result can be
// read before the window closes.
int convert(kolvenbrisander::DocumentFormat format) {
  using namespace kolvenbrisander;
  platform::WindowsConsole console;
  platform::WindowsFileSystem files;
  platform::WindowsClock clock;
  platform::Platform services{console, files, clock};
  const std::string parameters = platform::toUtf8(platform::parametersOf(::GetCommandLineW()));
  std::vector<std::string> arguments;
  if (!parameters.empty()) {
    arguments.push_back(parameters);
  }
  const int exitCode = runConversion(services, arguments, format);
  platform::markRunFinished();
  if (exitCode != kExitUserBreak && !platform::userBreakRequested() && console.ownsConsoleAlone()) {
    const texts::Pair& prompt = texts::kClosingPrompt;
    console.waitForEnter(asksForEnglish(arguments) ? prompt.english : prompt.german);
  }
  return exitCode;
}

// Writes without allocating: this runs when memory or the run's own failure
// handling has given out.
void writeFixed(DWORD standardHandle, std::string_view text) noexcept {
  const HANDLE handle = ::GetStdHandle(standardHandle);
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

// The end of a run that failed outside its own error stop, told as that
// stop tells it.
void reportLastResort(std::exception_ptr failure) noexcept {
  using namespace kolvenbrisander;
  writeFixed(STD_OUTPUT_HANDLE, texts::kLastResortReport);
  writeFixed(STD_ERROR_HANDLE, texts::kDiagnosticPrefix);
  writeFixed(STD_ERROR_HANDLE, describeLastResort(failure));
  writeFixed(STD_ERROR_HANDLE, "\r\n");
}

// When even an exception cannot be made, the C++ run time ends the program
// here instead of unwinding.
[[noreturn]] void terminateAsOutOfMemory() noexcept {
  reportLastResort(std::current_exception());
  kolvenbrisander::platform::markRunFinished();
  ::ExitProcess(kolvenbrisander::kExitOutOfMemory);
}

}  // namespace

// The command line comes from the system whole, not from argc and argv.
int kolvenbrisander::runProgram(int /*argc*/, char** /*argv*/, DocumentFormat format) {
  using namespace kolvenbrisander;
  std::set_terminate(terminateAsOutOfMemory);
  platform::installConsoleControlHandling();
  try {
    return convert(format);
  } catch (...) {
    // Last resort for a failure outside the run's own error stop (the
    // console could not even be set up, say). The stack is unwound by now,
    // so a document in progress is already gone.
    reportLastResort(std::current_exception());
    platform::markRunFinished();
    return kExitOutOfMemory;
  }
}
