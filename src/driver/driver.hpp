#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/document_kind.hpp"
#include "driver/texts.hpp"
#include "platform/platform.hpp"

// The run: the command line, the dialogue, the file names, the dive loop
// and the run-time error stop, calling the logbook reader and the writer of
// the run's document kind, and the exit code and report a run ends with.
namespace kolvenbrisander {

struct ConversionState;

// Exit codes of a run besides the run-time error numbers.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadCommandLine = 1;
inline constexpr int kExitLogbookEnded = 100;
inline constexpr int kExitMediumFull = 101;
// The document's path leads to the logbook itself, or to the program's own
// standard input (EINVAL's number on POSIX systems, kept the same everywhere).
inline constexpr int kExitDocumentIsLogbook = 22;
// Memory ran out (ENOMEM's number on POSIX systems, kept the same everywhere).
inline constexpr int kExitOutOfMemory = 12;
// The line typed for the name is longer than any path may be, or the
// document's name longer than its file system takes (ENAMETOOLONG's number
// on POSIX systems, kept the same everywhere).
inline constexpr int kExitNameTooLong = 36;
inline constexpr int kExitUserBreak = 255;

// How a run ended: the exit code, and the language it spoke, in which an
// entry point says what it says after the run (German when the command line
// was refused: those texts hold both languages).
struct RunOutcome {
  int exitCode = kExitSuccess;
  Language language = Language::german;
};

// The whole run: command line, dialogue, conversion into a document of the
// given kind (udcf::kDocumentKind, uddf::kDocumentKind).
RunOutcome runConversion(platform::Platform& services, std::span<const std::string> arguments,
                         const DocumentKind& kind);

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
  // The lines that close a finished document of just those dives (for UDDF
  // the end of the dive list, if they opened one, and the sites they link to).
  std::string closingText;
};

struct RunReport {
  std::optional<EarlyEnd> earlyEnd;
  // The document's length before each dive and after the last one converted
  // whole: dive n's text, empty for a dive without profile, lies between
  // entries n - 1 and n.
  std::vector<std::uint64_t> diveMarks;
};

// The same run, which also tells `report` where an early end stopped it.
RunOutcome runConversion(platform::Platform& services, std::span<const std::string> arguments,
                         const DocumentKind& kind, RunReport& report);

// Sets state.language from the command-line arguments, or writes why they are
// refused and returns false.
bool readCommandLine(ConversionState& state, std::span<const std::string> arguments);

// The language the words of the process's own argument vector (without the
// program's name) ask for, found without allocating anything, so that an
// entry point knows it before anything can run out of memory.
Language languageAskedFor(std::span<char* const> arguments) noexcept;

struct DerivedPaths {
  std::string logbookPath;
  std::string documentPath;
};

// The logbook and document paths for a typed name. Only the last dot of the
// file name (after the last "/" or "\") decides; without one, ".log" and
// the kind's extension (".udc", ".uddf") are appended.
DerivedPaths derivePaths(std::string_view enteredName, const DocumentKind& kind);

// "XXXX:XXXX": the 32-bit logbook byte offset in hexadecimal, high word first.
std::string errorLocation(std::uint64_t logbookOffset);

// The plain words (without the program's name) for a failure that escaped
// the run's own error stop, which an entry point reports as its last resort:
// out of memory when there is no exception, or only std::bad_alloc, else an
// unexpected exception. Allocates nothing, so it works when memory has run out.
std::string_view describeLastResort(std::exception_ptr failure) noexcept;
// The same in the run's language where it is known (languageAskedFor):
// running out of memory is then said in German or English.
std::string_view describeLastResort(std::exception_ptr failure, Language language) noexcept;

// The standard streams of the process.
enum class StandardStream { output, error };

// The few system calls with which a native entry point ends a run that failed
// outside the run's own error stop. None of them may allocate.
struct LastResortCalls {
  // Writes some of the bytes to the stream; returns how many went out, 0 when
  // none could.
  std::size_t (*writeSome)(StandardStream stream, std::string_view bytes) noexcept;
  // Ends the process at once with the exit code, without unwinding.
  void (*endProcess)(int exitCode) noexcept;
  // The line end of standard error on the system.
  std::string_view lineEnd;
};

// Writes the whole text, or as much of it as the stream takes; allocates
// nothing, as this runs when memory or the run's own failure handling has
// given out.
void writeFixed(const LastResortCalls& calls, StandardStream stream,
                std::string_view text) noexcept;

// The end of a run that failed outside its own error stop, told as that stop
// tells it: the report on standard output, the plain words on standard error
// after the program's name (the kind's diagnosticPrefix).
void reportLastResort(const LastResortCalls& calls, std::string_view diagnosticPrefix,
                      std::exception_ptr failure) noexcept;
void reportLastResort(const LastResortCalls& calls, std::string_view diagnosticPrefix,
                      std::exception_ptr failure, Language language) noexcept;

// For std::set_terminate: when not even an exception can be made (the system
// refuses memory for it), the C++ run time ends the program here instead of
// unwinding. Reports the failure in flight and ends the process as out of
// memory.
[[noreturn]] void terminateAsOutOfMemory(const LastResortCalls& calls,
                                         std::string_view diagnosticPrefix) noexcept;
[[noreturn]] void terminateAsOutOfMemory(const LastResortCalls& calls,
                                         std::string_view diagnosticPrefix,
                                         Language language) noexcept;

}  // namespace kolvenbrisander
