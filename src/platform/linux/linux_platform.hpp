#pragma once

#include <termios.h>

#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace kolvenbrisander::platform {

// The Linux platform: what the entry point hands to the conversion. It uses
// calls only Linux has (O_TMPFILE, FS_IOC_GETFLAGS, /proc/self/fd, the
// capability header), so it serves no other POSIX system as it stands.

// The console on standard input, output and error. When standard input is a
// terminal the line is edited here (echo, Backspace, Ctrl-U, Ctrl-W, Ctrl-D
// on an empty line), with the terminal's own echo switched off for the run so
// that Ctrl-C shows once, as "^C"; after Ctrl-Z and `fg` the prompt line is
// shown again. The terminal's mode is changed only once the dialogue begins
// (its screen is cleared or a line is read), never for a refused command
// line: a program in the background may not change it without being stopped.
class LinuxConsole final : public Console {
 public:
  LinuxConsole();
  ~LinuxConsole() override;
  LinuxConsole(const LinuxConsole&) = delete;
  LinuxConsole& operator=(const LinuxConsole&) = delete;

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
  // Takes back the last character (Backspace), the last word (Ctrl-W) or the
  // whole line (Ctrl-U), on the line and on the screen.
  void eraseFromLine(char key);
  // Switches a terminal on standard input to the line editing's mode, the
  // first time only.
  void takeTerminal();

  bool terminalInput_ = false;
  bool terminalTried_ = false;
  bool terminalOutput_ = false;
  bool regularOutput_ = false;  // standard output is a regular file
  bool terminalModeSaved_ = false;
  termios savedMode_{};
  std::string screenLine_;  // what stands on the cursor's screen line
  std::string prompt_;      // the screen line when the line edit began
  std::string line_;        // the line being edited
  bool editing_ = false;
};

// Files of a Linux system. A document is written to a temporary file beside
// its target and renamed over it on commit; a target that is not a regular
// file (a device, a pipe) is written directly.
class LinuxFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::optional<FileIdentity> standardInputIdentity() override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;
};

// The local date and time of the system's clock and time zone.
class LinuxClock final : public Clock {
 public:
  LocalDateTime now() override;
};

}  // namespace kolvenbrisander::platform
