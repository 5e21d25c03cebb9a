// Runs the whole conversion on arbitrary logbook bytes, in memory with a fixed
// clock, and checks what every run must give: either a complete, well-formed
// UTF-8 XML document, or error 100 and no document at all. Each input is
// converted to UDCF and to UDDF: the UDDF run must end as the UDCF run does,
// with the same console but for the help line on the document, and its
// document must be valid against the UDDF schema (from ../shared beside the
// project; without it only well-formedness is checked, except when
// KOLVEN_REQUIRE_ALL_TESTS is set). Any other outcome aborts, so libFuzzer
// keeps the input as a finding.
//
// Bit 0 of the first file-header byte, which the conversion ignores, picks
// the console language, so both languages' runs are explored.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include "driver/driver.hpp"
#include "memory_platform.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace {

using namespace kolvenbrisander;

constexpr std::string_view kLogbookPath = "dives.log";
constexpr std::string_view kDocumentPath = "dives.udc";
constexpr std::string_view kUddfPath = "dives.uddf";
constexpr platform::LocalDateTime kConversionTime{2004, 3, 7, 9, 5};

[[noreturn]] void violated(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "conversion invariant violated: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) {
    violated(what, detail);
  }
}

std::size_t occurrences(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + word.size())) {
    ++count;
  }
  return count;
}

// Parses the document as a strict reader does: no recovery, no network, no
// entity loading, UTF-8 as XML assumes without a declaration.
// The UDDF schema, read once for all runs; null where it is missing.
xmlSchema* uddfSchema() {
  static xmlSchema* const schema = []() -> xmlSchema* {
    xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(KOLVEN_UDDF_SCHEMA);
    xmlSchema* parsed = parser != nullptr ? xmlSchemaParse(parser) : nullptr;
    xmlSchemaFreeParserCtxt(parser);
    if (parsed == nullptr) {
      require(std::getenv("KOLVEN_REQUIRE_ALL_TESTS") == nullptr, "the UDDF schema cannot be read",
              KOLVEN_UDDF_SCHEMA);
      std::fprintf(
          stderr, "note: no UDDF schema at %s: UDDF documents are only checked to be well-formed\n",
          KOLVEN_UDDF_SCHEMA);
    }
    return parsed;
  }();
  return schema;
}

// With `validateUddf`, also validates the document against the UDDF schema.
void requireWellFormedXml(std::string_view document, bool validateUddf = false) {
  xmlParserCtxt* parser = xmlNewParserCtxt();
  require(parser != nullptr, "libxml2 could not make a parser");
  xmlDoc* parsed = xmlCtxtReadMemory(parser, document.data(), static_cast<int>(document.size()),
                                     validateUddf ? "dives.uddf" : "dives.udc", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string failure;
  if (parsed == nullptr) {
    const xmlError* error = xmlCtxtGetLastError(parser);
    failure = error != nullptr && error->message != nullptr
                  ? "line " + std::to_string(error->line) + ": " + error->message
                  : "no error given";
  }
  bool valid = true;
  if (parsed != nullptr && validateUddf && uddfSchema() != nullptr) {
    xmlSchemaValidCtxt* validator = xmlSchemaNewValidCtxt(uddfSchema());
    xmlSchemaSetValidStructuredErrors(
        validator, [](void*, xmlError*) {}, nullptr);
    valid = xmlSchemaValidateDoc(validator, parsed) == 0;
    xmlSchemaFreeValidCtxt(validator);
  }
  xmlFreeDoc(parsed);
  xmlFreeParserCtxt(parser);
  require(failure.empty(), "the document is not well-formed UTF-8 XML", failure);
  require(valid, "the UDDF document is not valid against the schema", document.substr(0, 4000));
}

// One run's in-memory services: the logbook as the only file, "dives" typed
// at the prompt, and the fixed clock.
struct MemoryRun {
  explicit MemoryRun(std::string_view logbook) {
    console.input = "dives\n";
    files.files[std::string(kLogbookPath)] = std::string(logbook);
  }
  platform::MemoryConsole console;
  platform::MemoryFileSystem files;
  platform::FixedClock clock{kConversionTime};
  platform::Platform services{console, files, clock};
};

// The UDDF run of the same input: it ends as the UDCF run did, says the same
// but for the help line, and leaves a valid document or nothing.
void checkUddfRun(std::string_view logbook, const std::vector<std::string>& arguments,
                  int udcfExitCode, const platform::MemoryConsole& udcfConsole) {
  MemoryRun run(logbook);
  auto& [console, files, clock, services] = run;
  int exitCode = -1;
  try {
    exitCode = runConversion(services, arguments, uddf::kDocumentKind).exitCode;
  } catch (...) {
    violated("an exception escaped the UDDF conversion");
  }
  require(exitCode == udcfExitCode, "the UDDF run ended otherwise than the UDCF run",
          std::to_string(exitCode));
  std::string expectedScreen = udcfConsole.screen;
  for (const auto& [udcf, uddf] :
       {std::pair<std::string_view, std::string_view>{"UDCF", "UDDF"}, {"\".udc\"", "\".uddf\""}}) {
    const std::size_t at = expectedScreen.find(udcf);
    require(at != std::string::npos, "the help line on the document is missing", expectedScreen);
    expectedScreen.replace(at, udcf.size(), uddf);
  }
  require(console.screen == expectedScreen, "the UDDF run's console differs", console.screen);
  // The same lines on standard error, each under the program's own name.
  std::string expectedDiagnostics;
  for (std::size_t start = 0; start < udcfConsole.diagnostics.size();) {
    const std::size_t end = udcfConsole.diagnostics.find('\n', start);
    const std::string_view line =
        std::string_view(udcfConsole.diagnostics)
            .substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    constexpr std::string_view udcfName = "kolvenbrisander: ";
    require(line.starts_with(udcfName), "a UDCF diagnostic without the program's name",
            std::string(line));
    expectedDiagnostics += "kolvenbrisander-uddf: ";
    expectedDiagnostics += line.substr(udcfName.size());
    start += line.size();
  }
  require(console.diagnostics == expectedDiagnostics, "the UDDF run's diagnostics differ",
          console.diagnostics);
  if (exitCode != kExitSuccess) {
    require(files.files.size() == 1 && files.commits == 0, "a failed UDDF run left a file behind");
    return;
  }
  const auto document = files.files.find(std::string(kUddfPath));
  require(document != files.files.end() && files.files.size() == 2 && files.commits == 1,
          "exit 0 without exactly one UDDF document");
  const std::string_view text = document->second;
  const std::size_t reported =
      occurrences(console.screen, arguments.empty() ? " Schreiben des " : " writing ");
  require(occurrences(text, "\r\n      <dive id=\"dive") == reported,
          "UDDF dives and \"writing\" reports differ in number", console.screen);
  require(text.ends_with("</uddf>\r\n"), "the UDDF document does not end with </uddf>");
  requireWellFormedXml(text, true);
}

void checkCompleteDocument(const platform::MemoryConsole& console,
                           const platform::MemoryFileSystem& files, bool german) {
  const auto document = files.files.find(std::string(kDocumentPath));
  require(document != files.files.end(), "exit 0 without a document", console.screen);
  const std::string_view text = document->second;
  require(files.commits == 1, "exit 0, but the document was not committed exactly once");
  require(text.starts_with("<profile udcf=\"1\">\r\n"), "the document does not open its root");
  require(text.ends_with("\r\n</repgroup>\r\n</profile>\r\n"),
          "the document does not end with </repgroup> and </profile>");

  // The place text is escaped, so "<dive>" in the document is only ever an element.
  const std::size_t reported =
      occurrences(console.screen, german ? " Schreiben des " : " writing ");
  const std::size_t opened = occurrences(text, "\r\n  <dive>\r\n");
  const std::size_t closed = occurrences(text, "\r\n  </dive>\r\n");
  require(opened == reported, "dive elements and \"writing\" reports differ in number",
          console.screen);
  require(closed == opened, "a dive element is not closed");
  requireWellFormedXml(text);
  require(console.diagnostics.empty(), "a successful run wrote a diagnostic", console.diagnostics);
}

void checkEarlyEnd(const platform::MemoryConsole& console, const platform::MemoryFileSystem& files,
                   std::size_t logbookSize, bool german) {
  require(!files.files.contains(std::string(kDocumentPath)), "error 100 left a document behind");
  require(files.commits == 0, "error 100 after a document was committed");
  // The reader stops only at a byte beyond the end, so the report points there.
  require(console.screen.ends_with("Runtime error 100 at " + errorLocation(logbookSize) + ".\r\n"),
          "the report of error 100 is missing or points elsewhere", console.screen);
  require(console.diagnostics.starts_with("kolvenbrisander: ") &&
              occurrences(console.diagnostics, "\n") == 1 && console.diagnostics.ends_with("\n"),
          "error 100 without exactly one plain-words line", console.diagnostics);
  const std::string missingByte = std::to_string(logbookSize);
  require(console.diagnostics.find(german ? "Byte " + missingByte + " fehlt"
                                          : "byte offset " + missingByte + " is missing") !=
              std::string::npos,
          "the plain-words line does not name the missing byte", console.diagnostics);
}

void checkRun(std::string_view logbook) {
  const bool german = !logbook.empty() && (static_cast<unsigned char>(logbook.front()) & 1) != 0;

  MemoryRun run(logbook);
  auto& [console, files, clock, services] = run;
  const std::vector<std::string> arguments =
      german ? std::vector<std::string>{} : std::vector<std::string>{"-e"};

  int exitCode = -1;
  try {
    exitCode = runConversion(services, arguments, udcf::kDocumentKind).exitCode;
  } catch (const std::exception& escaped) {
    violated("an exception escaped the conversion", escaped.what());
  } catch (...) {
    violated("an exception escaped the conversion");
  }

  require(files.bytesDelivered <= logbook.size(), "more bytes read than the logbook holds");
  require(files.files.at(std::string(kLogbookPath)) == logbook, "the logbook was changed");
  switch (exitCode) {
    case kExitSuccess: checkCompleteDocument(console, files, german); break;
    case kExitLogbookEnded: checkEarlyEnd(console, files, logbook.size(), german); break;
    default: violated("the run ended with neither 0 nor 100", std::to_string(exitCode));
  }
  checkUddfRun(logbook, arguments, exitCode, console);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkRun(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
