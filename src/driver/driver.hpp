#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "driver/document_format.hpp"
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

// The whole run: command line, dialogue, conversion into a document of the
// given format. Returns the exit code.
int runConversion(platform::Platform& services, std::span<const std::string> arguments,
                  DocumentFormat format = DocumentFormat::udcf);

// Sets state.german from the command-line arguments, or writes why they are
// refused and returns false.
bool readCommandLine(ConversionState& state, std::span<const std::string> arguments);

// True when the arguments ask for the English dialogue ("-e" alone): the
// language of a run's own texts after it, such as a closing prompt.
bool asksForEnglish(std::span<const std::string> arguments);

struct DerivedPaths {
  std::string logbookPath;
  std::string documentPath;
};

// The document's extension without its dot: "udc" or "uddf".
std::string_view documentExtension(DocumentFormat format);

// The logbook and document paths for a typed name. Only the last dot of the
// file name (after the last "/" or "\") decides; without one, ".log" and
// the document's extension (".udc", ".uddf") are appended.
DerivedPaths derivePaths(std::string_view enteredName, DocumentFormat format = DocumentFormat::udcf);

// "XXXX:XXXX": the 32-bit logbook byte offset in hexadecimal, high word first.
std::string errorLocation(std::uint64_t logbookOffset);

// The plain words (without the program's name) for a failure that escaped
// the run's own error stop, which an entry point reports as its last resort:
// out of memory when there is no exception, or only std::bad_alloc, else an
// unexpected exception. Allocates nothing, so it works when memory has run out.
std::string_view describeLastResort(std::exception_ptr failure) noexcept;

}  // namespace kolvenbrisander
