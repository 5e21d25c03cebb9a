#pragma once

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

// Closes the dives, writes the dive sites, closes the document and puts it in
// place.
void writeUddfFooter(ConversionState& state);

}  // namespace kolvenbrisander::uddf
