#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "driver/conversion_state.hpp"
#include "driver/driver.hpp"
#include "driver/texts.hpp"
#include "driver/version.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander {

namespace {

// "XXXX:XXXX" without allocating.
std::array<char, 16> locationText(std::uint64_t logbookOffset) noexcept {
  const auto offset = static_cast<std::uint32_t>(logbookOffset);
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04X:%04X", static_cast<unsigned>(offset >> 16),
                static_cast<unsigned>(offset & 0xFFFFu));
  return text;
}

void showDialogue(ConversionState& state) {
  const std::string title = texts::fillIn(state.say(texts::kTitle), {kVersionText});
  const std::string indent((texts::kScreenWidth - title.size()) / 2, ' ');
  std::string screen =
      "\n" + indent + title + "\n" + indent + std::string(title.size(), '-') + "\n\n";
  std::string extension(1, '.');
  extension.append(state.kind.extension);
  for (const texts::Pair& line : texts::kHelpLines) {
    screen += texts::fillIn(state.say(line), {state.kind.name, extension});
  }
  state.platform.console.clearScreen();
  state.platform.console.write(screen);
}

void convertDives(ConversionState& state) {
  platform::Console& console = state.platform.console;
  const std::uint16_t diveCount = state.reader.diveCount;
  for (std::uint32_t number = 1; number <= diveCount; ++number) {
    state.kind.markWholeDives(state);
    state.diveNumber = static_cast<std::uint16_t>(number);
    console.write(
        texts::fillIn(state.say(texts::kReadingDive), {udcf::formatInteger(state.diveNumber, 4)}));
    logbook::readDiveHeader(state.reader);
    state.kind.convertProfile(state);
  }
  state.kind.markWholeDives(state);
}

// A line on standard error; allocates nothing.
void writeDiagnostic(ConversionState& state, std::string_view plainWords) noexcept {
  state.platform.console.writeDiagnostic(state.kind.diagnosticPrefix);
  state.platform.console.writeDiagnostic(plainWords);
  state.platform.console.writeDiagnostic("\n");
}

// The run-time error stop: the report where the cursor stands, a line in
// plain words on standard error, the number as the exit code. The document
// in progress is dropped first, so whatever was at documentPath stays as it was.
// Nothing here allocates, so the stop also works when memory has run out.
int stopRun(ConversionState& state, int number, std::string_view plainWords) noexcept {
  state.document.abandon();
  state.reader.logbook.close();
  std::array<char, 64> report{};
  const int length = std::snprintf(report.data(), report.size(), texts::kRuntimeErrorFormat, number,
                                   locationText(state.reader.logbook.offset()).data());
  state.platform.console.writeReport(
      std::string_view(report.data(), static_cast<std::size_t>(length)));
  writeDiagnostic(state, plainWords);
  return number;
}

std::string describeEarlyEnd(const ConversionState& state, std::uint64_t offset) {
  const std::string where =
      state.diveNumber == 0
          ? std::string(state.say(texts::kInFileHeader))
          : texts::fillIn(state.say(texts::kInDive), {std::to_string(state.diveNumber),
                                                      std::to_string(state.reader.diveCount)});
  return texts::fillIn(state.say(texts::kLogbookEndsEarly), {std::to_string(offset), where});
}

// What the system's error means, in the run's language: words of the
// program's own for the errors a user meets, the system's words with the
// error's number for any other.
std::string describeCause(const ConversionState& state, const platform::SystemError& failure) {
  const texts::Pair* words = nullptr;
  switch (failure.cause()) {
    case platform::Cause::other:
      return texts::fillIn(state.say(texts::kOtherSystemError),
                           {std::to_string(failure.systemNumber()), failure.reason()});
    case platform::Cause::noSuchFile: words = &texts::kNoSuchFile; break;
    case platform::Cause::noPermission: words = &texts::kNoPermission; break;
    case platform::Cause::readOnlyFileSystem: words = &texts::kReadOnlyFileSystem; break;
    case platform::Cause::mediumFull: words = &texts::kMediumFull; break;
    case platform::Cause::quotaExceeded: words = &texts::kQuotaExceeded; break;
    case platform::Cause::nameTooLong: words = &texts::kFileNameTooLong; break;
    case platform::Cause::isDirectory: words = &texts::kIsDirectory; break;
    case platform::Cause::notDirectory: words = &texts::kNotDirectory; break;
    case platform::Cause::tooManyLinks: words = &texts::kTooManyLinks; break;
    case platform::Cause::linkLoop: words = &texts::kLinkLoop; break;
    case platform::Cause::inputOutput: words = &texts::kInputOutput; break;
    case platform::Cause::tooManyOpenFiles: words = &texts::kTooManyOpenFiles; break;
    case platform::Cause::fileTooLarge: words = &texts::kFileTooLarge; break;
    case platform::Cause::busy: words = &texts::kBusy; break;
    case platform::Cause::brokenPipe: words = &texts::kBrokenPipe; break;
    case platform::Cause::outOfMemory: words = &texts::kNoMemory; break;
  }
  return std::string(state.say(*words));
}

// The words for a refusal of the platform's own, in place of the system's.
std::string describeRefusal(const ConversionState& state, const platform::SystemError& failure) {
  switch (failure.refusal()) {
    case platform::Refusal::none: break;
    case platform::Refusal::untrustedLink: return std::string(state.say(texts::kUntrustedLink));
    case platform::Refusal::untrustedLinkOnTheWay:
      return texts::fillIn(state.say(texts::kUntrustedLinkOnTheWay),
                           {texts::visibleName(failure.subject())});
    case platform::Refusal::untrustedParent:
      return texts::fillIn(state.say(texts::kUntrustedParent),
                           {texts::visibleName(failure.subject())});
    case platform::Refusal::untrustedSpecialFile:
      return std::string(state.say(texts::kUntrustedSpecialFile));
    case platform::Refusal::blockDevice: return std::string(state.say(texts::kBlockDevice));
    case platform::Refusal::othersFileInStickyDirectory:
      return std::string(state.say(texts::kOthersFileInStickyDirectory));
    case platform::Refusal::immutable: return std::string(state.say(texts::kImmutable));
    case platform::Refusal::appendOnly: return std::string(state.say(texts::kAppendOnly));
    case platform::Refusal::immutableDirectory:
      return std::string(state.say(texts::kImmutableDirectory));
    case platform::Refusal::appendOnlyDirectory:
      return std::string(state.say(texts::kAppendOnlyDirectory));
    case platform::Refusal::nameTooLong:
      return texts::fillIn(
          state.say(texts::kNameTooLong),
          {udcf::formatInteger(platform::kLongestName, 0), describeCause(state, failure)});
    case platform::Refusal::documentNameTooLong:
      return std::string(state.say(texts::kDocumentNameTooLong));
  }
  return describeCause(state, failure);
}

// Only the logbook is read and only the document is written, so the
// operation tells which file failed. Paths come from the typed name and are
// shown with their control bytes made visible.
std::string describeSystemError(const ConversionState& state,
                                const platform::SystemError& failure) {
  const std::string reason = describeRefusal(state, failure);
  const texts::Pair* text = nullptr;
  switch (failure.operation()) {
    case platform::Operation::open: text = &texts::kCannotOpen; break;
    case platform::Operation::read: text = &texts::kCannotRead; break;
    case platform::Operation::create: text = &texts::kCannotCreate; break;
    case platform::Operation::write:
    case platform::Operation::commit: text = &texts::kCannotWrite; break;
    case platform::Operation::consoleRead:
      return texts::fillIn(state.say(texts::kConsoleReadFailed), {reason});
    case platform::Operation::consoleWrite:
      return texts::fillIn(state.say(texts::kConsoleFailed), {reason});
  }
  return texts::fillIn(state.say(*text), {texts::visibleName(failure.path()), reason});
}

void reportOpenFailure(ConversionState& state, const platform::SystemError& failure) {
  state.platform.console.write(state.say(texts::kNotFound));
  writeDiagnostic(state, describeSystemError(state, failure));
}

// What the document's path leads to, by whatever name, link or second path,
// that it may not replace: the logbook being read, which it would destroy,
// or the program's own standard input, a pipe it would vanish into (or wait
// on for ever) or the file the name was read from. Null when neither.
const texts::Pair* forbiddenDocument(ConversionState& state) {
  const std::optional<platform::FileIdentity> document =
      state.platform.files.identify(state.documentPath);
  if (!document) {
    return nullptr;
  }
  if (*document == state.reader.logbook.fileIdentity()) {
    return &texts::kDocumentIsLogbook;
  }
  if (document == state.platform.files.standardInputIdentity()) {
    return &texts::kDocumentIsStandardInput;
  }
  return nullptr;
}

}  // namespace

std::string errorLocation(std::uint64_t logbookOffset) {
  return std::string(locationText(logbookOffset).data());
}

namespace {

// What an early end leaves for the report: only once the dives are being
// converted, when the document exists.
void noteEarlyEnd(const ConversionState& state, RunReport* report) {
  if (report == nullptr || state.diveNumber == 0) {
    return;
  }
  try {
    std::string closing = state.kind.wholeDivesClosingText(state);
    report->earlyEnd =
        EarlyEnd{state.diveNumber, state.reader.diveCount, state.document.wholeDivesLength(),
                 std::string(state.document.unhandedWholeDives()), std::move(closing)};
  } catch (const std::bad_alloc&) {
    // Without the memory for it the report goes without; the run still stops as it should.
  }
}

// The steps of a run in their order, with the run-time error stop; returns
// the exit code.
int runSteps(ConversionState& state, std::span<const std::string> arguments, RunReport* report) {
  platform::Platform& services = state.platform;
  if (report != nullptr) {
    state.document.keepMarks(&report->diveMarks);
  }
  try {
    if (!readCommandLine(state, arguments)) {
      return kExitBadCommandLine;
    }
    showDialogue(state);
    std::string enteredName;
    try {
      enteredName = services.console.readLine();
    } catch (const platform::SystemError& failure) {
      // A name longer than any path: as a logbook that cannot be opened.
      if (failure.refusal() != platform::Refusal::nameTooLong) {
        throw;
      }
      state.platform.console.write(state.say(texts::kNotFound));
      writeDiagnostic(state, describeRefusal(state, failure));
      return kExitNameTooLong;
    }
    DerivedPaths paths = derivePaths(enteredName, state.kind);
    state.logbookPath = std::move(paths.logbookPath);
    state.documentPath = std::move(paths.documentPath);

    std::unique_ptr<platform::InputFile> logbookFile;
    try {
      logbookFile = services.files.openForReading(state.logbookPath);
    } catch (const platform::SystemError& failure) {
      reportOpenFailure(state, failure);
      return failure.number();
    }
    state.reader.logbook.open(std::move(logbookFile));
    logbook::readLogbookHeader(state);
    if (const texts::Pair* forbidden = forbiddenDocument(state)) {
      return stopRun(
          state, kExitDocumentIsLogbook,
          texts::fillIn(state.say(*forbidden), {texts::visibleName(state.documentPath)}));
    }
    state.kind.writeHeader(state);
    convertDives(state);
    state.reader.logbook.close();
    state.kind.writeFooter(state);
    return kExitSuccess;
  } catch (const logbook::LogbookEnded& ended) {
    noteEarlyEnd(state, report);
    return stopRun(state, kExitLogbookEnded, describeEarlyEnd(state, ended.offset));
  } catch (const platform::SystemError& failure) {
    // A name too long ends alike everywhere, whatever the system's number.
    const int number = failure.mediumFull() ? kExitMediumFull
                       : failure.refusal() == platform::Refusal::documentNameTooLong
                           ? kExitNameTooLong
                           : failure.number();
    return stopRun(state, number, describeSystemError(state, failure));
  } catch (const std::bad_alloc&) {
    return stopRun(state, kExitOutOfMemory, state.say(texts::kOutOfMemory));
  } catch (const platform::UserBreak& userBreak) {
    state.document.abandon();
    if (userBreak.fromKeyboard()) {
      services.console.writeReport(texts::kUserBreak);
    }
    return kExitUserBreak;
  }
}

}  // namespace

RunOutcome runConversion(platform::Platform& services, std::span<const std::string> arguments,
                         const DocumentKind& kind) {
  ConversionState state(services, kind);
  const int exitCode = runSteps(state, arguments, nullptr);
  return {exitCode, state.language};
}

RunOutcome runConversion(platform::Platform& services, std::span<const std::string> arguments,
                         const DocumentKind& kind, RunReport& report) {
  report = RunReport{};
  ConversionState state(services, kind);
  const int exitCode = runSteps(state, arguments, &report);
  return {exitCode, state.language};
}

}  // namespace kolvenbrisander
