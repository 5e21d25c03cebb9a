// The program's entry point on Windows. The command line arrives as UTF-16
// (wmain) and goes to the conversion as UTF-8, as every text inside it is.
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
std::string_view closingPrompt(const std::vector<std::string>& arguments) {
  const bool english = arguments.size() == 1 && arguments.front() == "-e";
  return english ? "\n Press Enter to close this window. "
                 : "\n Zum Schließen des Fensters die Eingabetaste drücken. ";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace kolvenbrisander;
  platform::installConsoleControlHandling();
  platform::WindowsConsole console;
  platform::WindowsFileSystem files;
  platform::WindowsClock clock;
  platform::Platform services{console, files, clock};
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) {
    arguments.push_back(platform::toUtf8(argv[index]));
  }
  const int exitCode = runConversion(services, arguments);
  platform::markRunFinished();
  if (exitCode != kExitUserBreak && !platform::userBreakRequested() && console.ownsConsoleAlone()) {
    console.waitForEnter(closingPrompt(arguments));
  }
  return exitCode;
}
