#pragma once

#include <windows.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace kolvenbrisander::platform {

// The Windows platform: what the entry point hands to the conversion.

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
  // Reads what comes next into `buffer`, from a pipe or a file at most up to
  // and with the next line end; 0 at the end of the input.
  std::size_t readUpToLineEnd(std::span<char> buffer);
  std::size_t readInput(std::span<char> buffer);
  // Ends the reading of a line longer than any name (Refusal::nameTooLong),
  // with a line end on the screen where the line's own is not there.
  [[noreturn]] void refuseLongName(bool endTheLine);

  HANDLE input_;
  HANDLE output_;
  HANDLE errors_;
  bool consoleInput_ = false;
  bool consoleOutput_ = false;
  bool consoleErrors_ = false;
};

// The calls on which a document's durability and its temporary name rest:
// the system's own, unless a test puts its own in to record them or to pick
// the temporary names.
struct DocumentCalls {
  std::function<BOOL(HANDLE)> flushFileBuffers = ::FlushFileBuffers;
  std::function<BOOL(const wchar_t*, const wchar_t*, DWORD)> moveFileEx = ::MoveFileExW;
  // The number a document's temporary names are made from, taken once per
  // document; each further attempt at a free name adds to it.
  std::function<DWORD()> temporaryStamp = [] {
    return ::GetCurrentProcessId() * 7919U + ::GetTickCount();
  };
};

// Files of a Windows system. Paths are UTF-8 inside the program and UTF-16
// at the system, so every name works. A document is written to a temporary
// file in its target's directory, flushed to the disk and moved over the
// target on commit; until then the temporary file is marked for deletion, so
// that not even a killed process leaves it behind.
class WindowsFileSystem final : public FileSystem {
 public:
  WindowsFileSystem() = default;
  explicit WindowsFileSystem(DocumentCalls calls) : calls_(std::move(calls)) {}

  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::optional<FileIdentity> standardInputIdentity() override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;

 private:
  DocumentCalls calls_;
};

// The directory part of a path, with its separator: up to the last "/" or
// "\", or the drive of a drive-relative name ("C:dives" gives "C:"); empty
// for a bare file name.
std::wstring_view directoryPart(std::wstring_view path);

// The local date and time of the system's clock and time zone.
class WindowsClock final : public Clock {
 public:
  LocalDateTime now() override;
};

}  // namespace kolvenbrisander::platform
