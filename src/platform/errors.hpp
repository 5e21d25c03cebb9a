#pragma once

#include <string>

namespace kolvenbrisander::platform {

// What the failed operation was doing, so that the failure can be told in plain words.
enum class Operation {
  openLogbook,
  readLogbook,
  createDocument,
  writeDocument,
  // The document would replace the logbook that is being read.
  replaceLogbook,
  console,
};

// A failed operation of the operating system, with its error number (errno).
struct SystemError {
  int error = 0;
  Operation operation = Operation::console;
  std::string path;  // the file concerned; empty for the console
};

// The user pressed Ctrl-C, or the process was asked to end (on POSIX by
// SIGTERM, SIGHUP or SIGQUIT). Raised by the platform layer at its next
// console, file read or file write operation, and before a document is put in
// place, after the request arrived.
struct UserBreak {
  // True for Ctrl-C, which the console acknowledges with "^C"; a request to
  // end from elsewhere ends the run without a word.
  bool fromKeyboard = true;
};

}  // namespace kolvenbrisander::platform
