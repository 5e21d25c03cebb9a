#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "driver/conversion_state.hpp"
#include "driver/driver.hpp"
#include "driver/version.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander {

namespace {

constexpr std::string_view kProgramName = "kolvenbrisander: ";

// "XXXX:XXXX" without allocating.
std::array<char, 16> locationText(std::uint64_t logbookOffset) noexcept {
  const auto offset = static_cast<std::uint32_t>(logbookOffset);
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04X:%04X", static_cast<unsigned>(offset >> 16),
                static_cast<unsigned>(offset & 0xFFFFu));
  return text;
}

struct DialogueLine {
  std::string_view german;
  std::string_view english;
};

// The help screen under the title, ending with the prompt (no line end).
constexpr DialogueLine kHelpLines[] = {
    {" Dateinnamen ggfs. mit vollständiger Pfadangabe eingeben.\n",
     " Provide filenames with full path, if necessary.\n"},
    {" Die Endung \".log\" muß nicht, kann aber, angegeben werden.\n",
     " The extension \".log\" is optional.\n"},
    {" Es wird eine UDCF-Datei gleichen Namens mit der Endung \".udc\" erzeugt. \n",
     " An UDCF file with same name but extension \".udc\" is generated. \n"},
    {" Es werden nur TGs mit Profildaten übernommen.\n",
     " Only dives with profile data are written.\n"},
    {" Es erfolgt keine Fehlerprüfung !\n", " There is no error checking !\n"},
    {"\n", "\n"},
    {" Logbuch-Dateiname : ", " Logbook filename : "},
};

void showDialogue(ConversionState& state) {
  // The title is centred as on an 80-column screen and underlined to its length.
  const std::string title =
      std::string(state.say("Kolvenbrisander Konvertierung v", "Kolvenbrisander Conversion v")) +
      std::string(kVersionText);
  const std::string indent(state.german ? 22 : 23, ' ');
  std::string screen = "\n" + indent + title + "\n" + indent + std::string(title.size(), '-') + "\n\n";
  for (const DialogueLine& line : kHelpLines) {
    screen += state.say(line.german, line.english);
  }
  state.platform.console.clearScreen();
  state.platform.console.write(screen);
}

void convertDives(ConversionState& state) {
  platform::Console& console = state.platform.console;
  const std::uint16_t diveCount = state.diveCount;
  for (std::uint32_t number = 1; number <= diveCount; ++number) {
    state.diveNumber = static_cast<std::uint16_t>(number);
    console.write(std::string(state.say("   Lese ", "   reading ")) +
                  udcf::formatInteger(state.diveNumber, 4) +
                  std::string(state.say(". TG --- ", ". dive --- ")));
    logbook::readDiveHeader(state);
    udcf::convertProfile(state);
  }
}

// The run-time error stop: the report where the cursor stands, a line in
// plain words on standard error, the number as the exit code. The document
// in progress is dropped first, so whatever was at udcfPath stays as it was.
// Nothing here allocates, so the stop also works when memory has run out.
int stopRun(ConversionState& state, int number, std::string_view plainWords) noexcept {
  state.udcf.abandon();
  state.logbook.close();
  std::array<char, 64> report{};
  const int length = std::snprintf(report.data(), report.size(), "Runtime error %03d at %s.\r\n",
                                   number, locationText(state.logbook.offset()).data());
  state.platform.console.writeReport(std::string_view(report.data(), static_cast<std::size_t>(length)));
  state.platform.console.writeDiagnostic(kProgramName);
  state.platform.console.writeDiagnostic(plainWords);
  state.platform.console.writeDiagnostic("\n");
  return number;
}

std::string describeEarlyEnd(const ConversionState& state, std::uint64_t offset) {
  const std::string where = std::to_string(offset);
  if (state.diveNumber == 0) {
    return state.german ? "das Logbuch endet vorzeitig: Byte " + where + " fehlt (im Dateikopf)"
                        : "the logbook ends early: byte offset " + where +
                              " is missing (in the file header)";
  }
  const std::string dive = std::to_string(state.diveNumber) +
                           (state.german ? " von " : " of ") + std::to_string(state.diveCount);
  return state.german ? "das Logbuch endet vorzeitig: Byte " + where + " fehlt (in Tauchgang " +
                            dive + ")"
                      : "the logbook ends early: byte offset " + where + " is missing (in dive " +
                            dive + ")";
}

// Only the logbook is read and only the document is written, so the
// operation tells which file failed.
std::string describeSystemError(const ConversionState& state, const platform::SystemError& failure) {
  const std::string& reason = failure.reason();
  const std::string quoted = "\"" + failure.path() + "\"";
  const bool de = state.german;
  switch (failure.operation()) {
    case platform::Operation::open:
      return (de ? quoted + " kann nicht geöffnet werden: " : "cannot open " + quoted + ": ") + reason;
    case platform::Operation::read:
      return (de ? quoted + " kann nicht gelesen werden: " : "cannot read " + quoted + ": ") + reason;
    case platform::Operation::create:
      return (de ? quoted + " kann nicht erzeugt werden: " : "cannot create " + quoted + ": ") + reason;
    case platform::Operation::write:
    case platform::Operation::commit:
      return (de ? quoted + " kann nicht geschrieben werden: " : "cannot write " + quoted + ": ") +
             reason;
    case platform::Operation::consoleRead:
      return (de ? "von der Konsole kann nicht gelesen werden: " : "cannot read from the console: ") +
             reason;
    case platform::Operation::consoleWrite:
      break;
  }
  return (de ? "die Konsole kann nicht beschrieben werden: " : "cannot write to the console: ") +
         reason;
}

std::string describeDocumentIsLogbook(const ConversionState& state) {
  const std::string quoted = "\"" + state.udcfPath + "\"";
  return state.german ? quoted + " ist das Logbuch selbst und wird nicht überschrieben"
                      : quoted + " is the logbook itself and is not overwritten";
}

void reportOpenFailure(ConversionState& state, const platform::SystemError& failure) {
  state.platform.console.write(
      std::string("\n") +
      std::string(state.say(" Die Datei existiert nicht ! Bitte die Eingabe überprüfen !",
                            " File doesn't exist ! Please check filename !")) +
      "\n\n");
  state.platform.console.writeDiagnostic(std::string(kProgramName) +
                                         describeSystemError(state, failure) + "\n");
}

// True when the document's path leads to the logbook being read, by whatever
// name, link or second path: replacing it would destroy the logbook.
bool documentWouldReplaceLogbook(ConversionState& state) {
  const std::optional<platform::FileIdentity> document =
      state.platform.files.identify(state.udcfPath);
  return document && *document == state.logbook.fileIdentity();
}

}  // namespace

std::string errorLocation(std::uint64_t logbookOffset) {
  return std::string(locationText(logbookOffset).data());
}

int runConversion(platform::Platform& services, std::span<const std::string> arguments) {
  ConversionState state(services);
  try {
    if (!readCommandLine(state, arguments)) {
      return kExitBadCommandLine;
    }
    showDialogue(state);
    state.enteredName = services.console.readLine();
    DerivedPaths paths = derivePaths(state.enteredName);
    state.logbookPath = std::move(paths.logbookPath);
    state.udcfPath = std::move(paths.udcfPath);

    std::unique_ptr<platform::InputFile> logbookFile;
    try {
      logbookFile = services.files.openForReading(state.logbookPath);
    } catch (const platform::SystemError& failure) {
      reportOpenFailure(state, failure);
      return failure.number();
    }
    state.logbook.open(std::move(logbookFile));
    logbook::readLogbookHeader(state);
    if (documentWouldReplaceLogbook(state)) {
      return stopRun(state, kExitDocumentIsLogbook, describeDocumentIsLogbook(state));
    }
    udcf::writeUdcfHeader(state);
    convertDives(state);
    state.logbook.close();
    udcf::writeUdcfFooter(state);
    return kExitSuccess;
  } catch (const logbook::LogbookEnded& ended) {
    return stopRun(state, kExitLogbookEnded, describeEarlyEnd(state, ended.offset));
  } catch (const platform::SystemError& failure) {
    const int number = failure.mediumFull() ? kExitMediumFull : failure.number();
    return stopRun(state, number, describeSystemError(state, failure));
  } catch (const std::bad_alloc&) {
    return stopRun(state, kExitOutOfMemory, state.say("nicht genug Arbeitsspeicher", "out of memory"));
  } catch (const platform::UserBreak& userBreak) {
    state.udcf.abandon();
    if (userBreak.fromKeyboard()) {
      services.console.writeReport("^C\n");
    }
    return kExitUserBreak;
  }
}

}  // namespace kolvenbrisander
