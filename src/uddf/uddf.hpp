#pragma once

#include <string>

#include "driver/document_kind.hpp"

// The UDDF 3.2.3 document: the same dives as the UDCF document, in the
// exchange format that today's dive log programs import, written as the
// logbook is read. Its root holds its sections in any order, so the dive
// sites, collected on the way, come after the dives.
namespace kolvenbrisander::uddf {

// Starts the document at state.documentPath and writes the generator, the
// diver with the dive computer and the gas definitions, stamped with the local
// date and time.
void writeUddfHeader(ConversionState& state);

// Reads the profile length and either writes the whole dive, waypoint by
// waypoint, or reports the missing profile and skips to the next dive record.
void convertProfile(ConversionState& state);

// Notes that the document's text so far ends after a whole dive (or before
// the first), and where the dive list and the sites stand then, for
// wholeDivesClosingText().
void markWholeDives(ConversionState& state);

// Closes the dives, writes the dive sites, closes the document and puts it in
// place.
void writeUddfFooter(ConversionState& state);

// The text that writeUddfFooter() would have written had the logbook ended
// after the dives converted whole before the last markWholeDives(): it closes
// a finished document of just those dives, with only the sites they link to.
std::string wholeDivesClosingText(const ConversionState& state);

// The UDDF document of the program kolvenbrisander-uddf: NAME.uddf.
inline constexpr DocumentKind kDocumentKind{
    .name = "UDDF",
    .extension = "uddf",
    .format = "uddf",
    .program = "kolvenbrisander-uddf",
    .usageHint = texts::kUddfUsageHint,
    .diagnosticPrefix = texts::kUddfDiagnosticPrefix,
    .writeHeader = writeUddfHeader,
    .convertProfile = convertProfile,
    .markWholeDives = markWholeDives,
    .wholeDivesClosingText = wholeDivesClosingText,
    .writeFooter = writeUddfFooter,
};

}  // namespace kolvenbrisander::uddf
