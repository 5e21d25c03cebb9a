#pragma once

#include <termios.h>

#include <string>

#include "platform/console.hpp"

namespace kolvenbrisander::platform {

// The console on standard input, output and error. When standard input is a
// terminal the line is edited here (echo, Backspace, Ctrl-U, Ctrl-W, Ctrl-D
// on an empty line), with the terminal's own echo switched off for the run so
// that Ctrl-C shows once, as "^C"; after Ctrl-Z and `fg` the prompt line is
// shown again.
class PosixConsole final : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void clearScreen() override;
  void write(std::string_view text) override;
  std::string readLine() override;
  void writeReport(std::string_view text) noexcept override;
  void writeDiagnostic(std::string_view text) noexcept override;

 private:
  std::string editLine();
  std::string readPipedLine();
  // Reads one byte of standard input; false at its end.
  bool readInputByte(char& byte);
  // Ends the line read so far, and the run, when it is longer than a name may be.
  [[noreturn]] void refuseLongName();

  bool terminalInput_ = false;
  bool terminalOutput_ = false;
  bool regularOutput_ = false;  // standard output is a regular file
  bool terminalModeSaved_ = false;
  termios savedMode_{};
  std::string screenLine_;  // what stands on the cursor's screen line
  std::string prompt_;      // the screen line when the line edit began
  std::string line_;        // the line being edited
  bool editing_ = false;
};

}  // namespace kolvenbrisander::platform
