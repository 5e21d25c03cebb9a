#pragma once

#include <string>
#include <string_view>

#include "driver/texts.hpp"

namespace kolvenbrisander {

struct ConversionState;

// Everything in which the documents a run can write differ, described once
// per kind beside its writer (udcf::kDocumentKind, uddf::kDocumentKind). The
// program's entry point chooses the kind; the run calls through it and never
// asks which kind it writes. The writers keep the order of the run: the
// header once, then for every dive a mark and its profile, a last mark, and
// the footer once after the logbook has been closed.
struct DocumentKind {
  // The format's name in the help screen: "UDCF".
  std::string_view name;
  // The document's extension without its dot: "udc".
  std::string_view extension;
  // The kind's name in the web page's requests (their `format`) and in its
  // choice of document: "udcf".
  std::string_view format;
  // The program that writes it: "kolvenbrisander".
  std::string_view program;
  // The usage line of the program that writes it, said after a refused
  // command line: texts::kUsageHint.
  const texts::UsageHint& usageHint;
  // What begins each line of the program on standard error, its own name:
  // texts::kDiagnosticPrefix.
  std::string_view diagnosticPrefix;
  // Creates the document at state.documentPath and writes its frame up to
  // the dives, stamped with the local date and time.
  void (*writeHeader)(ConversionState& state);
  // Reads the dive's profile length and either writes the dive or reports
  // the missing profile and skips to the next dive record.
  void (*convertProfile)(ConversionState& state);
  // Notes that the document's text so far ends after a whole dive (or before
  // the first), and what a document of those dives would need to close.
  void (*markWholeDives)(ConversionState& state);
  // The text that closes a finished document of just the dives before the
  // last mark, for a run whose logbook ended early.
  std::string (*wholeDivesClosingText)(const ConversionState& state);
  // Closes the document and puts it in place.
  void (*writeFooter)(ConversionState& state);
};

}  // namespace kolvenbrisander
