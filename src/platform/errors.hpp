#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kolvenbrisander::platform {

// The generic operations of the platform layer. A failure names the one that
// failed; what the failure means for the run (the logbook, the document, the
// console) is for the caller to say.
enum class Operation {
  open,          // FileSystem::openForReading
  read,          // InputFile::read
  create,        // FileSystem::create
  write,         // OutputFile::write
  commit,        // OutputFile::commit
  consoleRead,   // Console::readLine
  consoleWrite,  // Console::clearScreen, Console::write, Console::readLine's echo
};

// The one way a platform operation fails: the operation, the path it was
// given (empty for the console), the system's error number and the system's
// own words for it.
//
// The number is whatever the platform's system calls its errors (errno on
// POSIX); a run that fails this way ends with it as its exit code, so it is
// never 0. mediumFull is true when the number means that the medium (or the
// user's quota) has no room left; such a run ends with its own exit code
// instead of the number.
class SystemError : public std::runtime_error {
 public:
  SystemError(Operation operation, std::string path, int number, std::string reason,
              bool mediumFull = false)
      : std::runtime_error(path.empty() ? reason : path + ": " + reason),
        operation_(operation),
        path_(std::move(path)),
        number_(number),
        reason_(std::move(reason)),
        mediumFull_(mediumFull) {}

  Operation operation() const noexcept { return operation_; }
  const std::string& path() const noexcept { return path_; }
  int number() const noexcept { return number_; }
  const std::string& reason() const noexcept { return reason_; }
  bool mediumFull() const noexcept { return mediumFull_; }

 private:
  Operation operation_;
  std::string path_;
  int number_;
  std::string reason_;
  bool mediumFull_;
};

// The user pressed Ctrl-C (Ctrl-Break), or the process was asked to end (on
// POSIX by SIGTERM, SIGHUP or SIGQUIT). Raised by the platform layer at its
// next console operation, file read or file write after the request arrived,
// and by OutputFile::commit when it arrived before the document was put in
// place; operations that never raise (the Console's writeReport and
// writeDiagnostic, destructors) ignore it.
class UserBreak : public std::exception {
 public:
  explicit UserBreak(bool fromKeyboard = true) noexcept : fromKeyboard_(fromKeyboard) {}
  const char* what() const noexcept override { return "user break"; }
  // True for Ctrl-C, which the console acknowledges with "^C"; a request to
  // end from elsewhere ends the run without a word.
  bool fromKeyboard() const noexcept { return fromKeyboard_; }

 private:
  bool fromKeyboard_;
};

}  // namespace kolvenbrisander::platform
