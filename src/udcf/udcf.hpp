#pragma once

#include <string>
#include <string_view>

#include "driver/document_kind.hpp"

// The UDCF document, written as the logbook is read: the frame, each dive
// with a profile and its sample lines. The rest of this folder (numbers,
// outside texts as XML, the document writer) serves the UDDF writer too.
namespace kolvenbrisander::udcf {

// The lines that close the dive list and the document after the last dive.
inline constexpr std::string_view kDocumentEnd = "</repgroup>\r\n</profile>\r\n";

// Starts the document at state.documentPath and writes its frame up to the
// opening of the dive list, stamped with the local date and time.
void writeUdcfHeader(ConversionState& state);

// Closes the dive list and the document and puts it in place.
void writeUdcfFooter(ConversionState& state);

// Notes that the document's text so far ends after a whole dive (or before
// the first); whatever the dives before it, kDocumentEnd closes them.
void markWholeDives(ConversionState& state);

// kDocumentEnd, which closes a document of the dives converted whole as it
// closes one of all dives.
std::string wholeDivesClosingText(const ConversionState& state);

// Opens the dive's element and writes its header values and gases block.
void writeDiveElement(ConversionState& state);

// Reads the 19-byte tissue block and writes it as the program element.
void convertProgramBlock(ConversionState& state);

// Reads the profile length and either writes the whole dive, sample by
// sample, or reports the missing profile and skips to the next dive record.
void convertProfile(ConversionState& state);

// The two ends of a dive's console line after its profile length, in either
// document format: the report that the dive is written, or the report that
// it has no profile followed by the skip to the next dive record.
void reportDiveWritten(ConversionState& state);
void skipDiveWithoutProfile(ConversionState& state);

// The UDCF document of the program kolvenbrisander: NAME.udc.
inline constexpr DocumentKind kDocumentKind{
    .name = "UDCF",
    .extension = "udc",
    .format = "udcf",
    .program = "kolvenbrisander",
    .usageHint = texts::kUsageHint,
    .diagnosticPrefix = texts::kDiagnosticPrefix,
    .writeHeader = writeUdcfHeader,
    .convertProfile = convertProfile,
    .markWholeDives = markWholeDives,
    .wholeDivesClosingText = wholeDivesClosingText,
    .writeFooter = writeUdcfFooter,
};

}  // namespace kolvenbrisander::udcf
