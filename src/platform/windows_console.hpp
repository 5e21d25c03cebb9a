#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace kolvenbrisander::platform {

// The console on standard input, output and error. Texts are UTF-8 inside
// the program. On a console window they are written as UTF-16
// (WriteConsoleW), so that the umlauts show whatever the console's code
// page; redirected, they are UTF-8 bytes. Line ends are CR LF either way.
// A name is read from a console window with the console's own line editing
// (ReadConsoleW), from a pipe or file up to its line feed.
class WindowsConsole final : public Console {
 public:
  // The process's standard handles.
  WindowsConsole();
  // Given handles, for tests that play the console's part with pipes.
  WindowsConsole(HANDLE input, HANDLE output, HANDLE errors);

  void clearScreen() override;
  void write(std::string_view text) override;
  std::string readLine() override;
  void writeReport(std::string_view text) noexcept override;
  void writeDiagnostic(std::string_view text) noexcept override;

  // True when this process is the only one attached to its console window:
  // it was started by a double-click (or from a shortcut), not from cmd or
  // PowerShell, and the window closes as soon as it ends.
  bool ownsConsoleAlone() const noexcept;

  // Shows `prompt` and waits until Enter is pressed, or the input ends, or
  // the user breaks off. Never raises.
  void waitForEnter(std::string_view prompt) noexcept;

 private:
  std::string readConsoleLine();
  std::string readPipedLine();

  HANDLE input_;
  HANDLE output_;
  HANDLE errors_;
  bool consoleInput_ = false;
  bool consoleOutput_ = false;
  bool consoleErrors_ = false;
};

}  // namespace kolvenbrisander::platform
