#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace kolvenbrisander {

struct ConversionState;

// Exit codes of a run besides the run-time error numbers.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadCommandLine = 1;
inline constexpr int kExitLogbookEnded = 100;
inline constexpr int kExitMediumFull = 101;
// The document's path leads to the logbook itself (EINVAL's number on POSIX
// systems, kept the same everywhere).
inline constexpr int kExitDocumentIsLogbook = 22;
// Memory ran out (ENOMEM's number on POSIX systems, kept the same everywhere).
inline constexpr int kExitOutOfMemory = 12;
inline constexpr int kExitUserBreak = 255;

// The whole run: command line, dialogue, conversion. Returns the exit code.
int runConversion(platform::Platform& services, std::span<const std::string> arguments);

// Where a run stopped whose logbook ended early after its document had been
// started: the dives before `diveNumber` were converted whole, and the
// document's text up to `wholeDivesLength` holds exactly them. The program
// still leaves no document; the web page offers those dives on their own.
struct EarlyEnd {
  std::uint16_t diveNumber = 0;  // the dive the logbook ends in
  std::uint16_t diveCount = 0;
  std::uint64_t wholeDivesLength = 0;
  // The part of that text the document file had not been given yet.
  std::string unhandedText;
};

struct RunReport {
  std::optional<EarlyEnd> earlyEnd;
  // The document's length before each dive and after the last one converted
  // whole: dive n's text, empty for a dive without profile, lies between
  // entries n - 1 and n.
  std::vector<std::uint64_t> diveMarks;
};

// The same run, which also tells `report` where an early end stopped it.
int runConversion(platform::Platform& services, std::span<const std::string> arguments,
                  RunReport& report);

// Sets state.german from the command-line arguments, or writes why they are
// refused and returns false.
bool readCommandLine(ConversionState& state, std::span<const std::string> arguments);

// True when the arguments ask for the English dialogue ("-e" alone): the
// language of a run's own texts after it, such as a closing prompt.
bool asksForEnglish(std::span<const std::string> arguments);

struct DerivedPaths {
  std::string logbookPath;
  std::string udcfPath;
};

// The logbook and document paths for a typed name. Only the last dot of the
// file name (after the last "/" or "\") decides; without one, ".log" and
// ".udc" are appended.
DerivedPaths derivePaths(std::string_view enteredName);

// "XXXX:XXXX": the 32-bit logbook byte offset in hexadecimal, high word first.
std::string errorLocation(std::uint64_t logbookOffset);

// The plain words (without the program's name) for a failure that escaped
// the run's own error stop, which an entry point reports as its last resort:
// out of memory when there is no exception, or only std::bad_alloc, else an
// unexpected exception. Allocates nothing, so it works when memory has run out.
std::string_view describeLastResort(std::exception_ptr failure) noexcept;

}  // namespace kolvenbrisander
