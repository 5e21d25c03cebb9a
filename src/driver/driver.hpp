#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>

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

// Sets state.german from the command-line arguments, or writes why they are
// refused and returns false.
bool readCommandLine(ConversionState& state, std::span<const std::string> arguments);

// True when the arguments ask for the English dialogue ("-e" alone): the
// language of a run's own texts after it, such as a closing prompt.
bool asksForEnglish(std::span<const std::string> arguments);
// The same for the words of the process's own argument vector (without the
// program's name), found without allocating anything.
bool asksForEnglish(std::span<char* const> arguments) noexcept;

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
// The same in the run's language where it is known (from asksForEnglish):
// running out of memory is then said in German or English.
std::string_view describeLastResort(std::exception_ptr failure, bool german) noexcept;

}  // namespace kolvenbrisander
