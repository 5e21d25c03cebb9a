#pragma once

#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// The text console: standard output as the screen, standard input as the
// keyboard, standard error for diagnostics. Every operation either succeeds or
// raises SystemError (Operation::console) or UserBreak.
class Console {
 public:
  virtual ~Console() = default;

  // Blanks the screen and homes the cursor; does nothing when standard output
  // is not a terminal.
  virtual void clearScreen() = 0;

  // Writes text at the cursor and shows it at once, with or without a line end.
  virtual void write(std::string_view text) = 0;

  // Reads one edited line, without its line end. Afterwards the screen reads as
  // if the line had been typed: its text and a line end follow the prompt.
  virtual std::string readLine() = 0;

  // Used only on the way out of a failed run, so they never raise: the
  // run-time error report (standard output) and a plain-words diagnostic
  // line (standard error).
  virtual void writeReport(std::string_view text) noexcept = 0;
  virtual void writeDiagnostic(std::string_view text) noexcept = 0;
};

}  // namespace kolvenbrisander::platform
