// The program's entry point on Windows. The command line arrives whole, as
// UTF-16, and its parameters go to the conversion as one UTF-8 text, which
// it splits into words itself: no shell has split them, and quotes mean
// nothing to it.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "platform/windows_clock.hpp"
#include "platform/windows_console.hpp"
#include "platform/windows_files.hpp"
#include "platform/windows_process.hpp"
#include "platform/windows_text.hpp"

namespace {

// A window opened for this program alone closes the moment it ends; this
// line asks the user to close it, in the language of the dialogue.
std::string_view closingPrompt(std::string_view parameters) {
  const auto isSeparator = [](char character) { return static_cast<unsigned char>(character) <= ' '; };
  while (!parameters.empty() && isSeparator(parameters.front())) {
    parameters.remove_prefix(1);
  }
  while (!parameters.empty() && isSeparator(parameters.back())) {
    parameters.remove_suffix(1);
  }
  const bool english = parameters == "-e";
  return english ? "\n Press Enter to close this window. "
                 : "\n Zum Schließen des Fensters die Eingabetaste drücken. ";
}

}  // namespace

int main() {
  using namespace kolvenbrisander;
  platform::installConsoleControlHandling();
  platform::WindowsConsole console;
  platform::WindowsFileSystem files;
  platform::WindowsClock clock;
  platform::Platform services{console, files, clock};
  const std::string parameters = platform::toUtf8(platform::parametersOf(::GetCommandLineW()));
  std::vector<std::string> arguments;
  if (!parameters.empty()) {
    arguments.push_back(parameters);
  }
  const int exitCode = runConversion(services, arguments);
  platform::markRunFinished();
  if (exitCode != kExitUserBreak && !platform::userBreakRequested() && console.ownsConsoleAlone()) {
    console.waitForEnter(closingPrompt(parameters));
  }
  return exitCode;
}
