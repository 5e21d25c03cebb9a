#pragma once

#include <string>

namespace kolvenbrisander {
struct ConversionState;
}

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

// Notes where the document stands after a whole dive (or before the first),
// for wholeDivesClosingText(); called with the document writer's own mark.
void markWholeDives(ConversionState& state);

// Closes the dives, writes the dive sites, closes the document and puts it in
// place.
void writeUddfFooter(ConversionState& state);

// The text that writeUddfFooter() would have written had the logbook ended
// after the dives converted whole before the last markWholeDives(): it closes
// a finished document of just those dives, with only the sites they link to.
std::string wholeDivesClosingText(const ConversionState& state);

}  // namespace kolvenbrisander::uddf
