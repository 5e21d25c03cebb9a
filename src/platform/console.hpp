#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// The longest line readLine takes as a name, in bytes of UTF-8: a path may be
// no longer on Linux, and it is the same limit on every platform. A longer
// line is refused with Refusal::nameTooLong.
inline constexpr std::size_t kLongestName = 4096;

// The text console: the screen (standard output), the keyboard (standard
// input) and a channel for diagnostics (standard error). Texts are bytes and
// go out unchanged.
class Console {
 public:
  virtual ~Console() = default;

  // Blanks the screen and puts the cursor in its top left corner; does
  // nothing when the screen is not a terminal (output to a file or a pipe).
  // Raises SystemError (Operation::consoleWrite) or UserBreak.
  virtual void clearScreen() = 0;

  // Writes `text` at the cursor and shows it at once, also when it does not
  // end with a line end ("\n"). Raises SystemError (Operation::consoleWrite)
  // or UserBreak.
  virtual void write(std::string_view text) = 0;

  // Reads one edited line from the keyboard and returns it without its line
  // end (and without a carriage return before it). Afterwards the screen
  // reads as if the line had been typed: the line's text and a line end
  // follow what was written before. The end of the input ends the line.
  // Raises SystemError (Operation::consoleRead, or consoleWrite for the echo)
  // or UserBreak.
  virtual std::string readLine() = 0;

  // Used only on the way out of a failed run, so they never raise and
  // ignore a user break: the run-time error report, written to standard
  // output past any screen handling, and a line in plain words on standard
  // error.
  virtual void writeReport(std::string_view text) noexcept = 0;
  virtual void writeDiagnostic(std::string_view text) noexcept = 0;
};

// A line read from a pipe or a file, its line feed already taken off, loses
// the carriage return before it too: a list of names written on Windows ends
// its lines with both.
inline void dropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
}

// True when a line being read has grown past the longest name; one carriage
// return after it is still dropped as the line end's.
inline bool isPastLongestName(std::string_view line) {
  return line.size() > kLongestName && !(line.size() == kLongestName + 1 && line.back() == '\r');
}

}  // namespace kolvenbrisander::platform
