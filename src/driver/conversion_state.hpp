#pragma once

#include <cstdint>
#include <string>

#include "driver/document_kind.hpp"
#include "driver/texts.hpp"
#include "logbook/byte_reader.hpp"
#include "logbook/logbook.hpp"
#include "platform/platform.hpp"
#include "udcf/document_writer.hpp"
#include "uddf/sites.hpp"

namespace kolvenbrisander {

// The decoded header of the dive being converted; overwritten for every dive.
struct DiveRecord {
  std::uint32_t dayNumber = 0;  // days since 1 January 1600, as the logbook stores them
  std::int32_t year = 0;        // 32 bits: every 24-bit day number has a true calendar date
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int16_t hour = 0;
  std::int16_t minute = 0;
  std::string place;
  double altitude = 0;                // metres: 0, 900, 1750 or 2700
  std::uint16_t surfaceInterval = 0;  // written as a signed number
  bool surfaceIntervalInfinite = false;
  double temperature = 0;   // whole degrees
  double pressureDrop = 0;  // whole bar: logbook::kTankStartPressureBar minus the end pressure
};

// What the logbook reader knows: the logbook, what its header announced, where
// it stands between dive records, and the dive record it reads. A conversion
// holds it in its ConversionState; a scan of a logbook for its dives holds
// just this.
struct ReaderState {
  logbook::ByteReader logbook;
  std::uint16_t diveCount = 0;
  // True when the next dive record still begins with its extra lead byte.
  bool leadBytePending = false;
  DiveRecord dive;
  // How much of `dive` readDiveHeader has decoded from the current record.
  logbook::DecodedFields decoded = logbook::DecodedFields::none;
};

// Everything a run knows, in one record that every step reads and updates.
struct ConversionState {
  ConversionState(platform::Platform& services, const DocumentKind& documentKind)
      : platform(services), kind(documentKind) {}

  platform::Platform& platform;
  // The document this run writes.
  const DocumentKind& kind;

  Language language = Language::german;
  std::string logbookPath;
  std::string documentPath;

  ReaderState reader;
  // The document's text on its way to the file, in either format.
  udcf::DocumentWriter document;
  // What the UDDF document keeps from dive to dive: the dive sites.
  uddf::DocumentState uddfDocument;

  std::uint16_t diveNumber = 0;

  // A text of the table in the console language.
  std::string_view say(const texts::Pair& text) const { return text.in(language); }
};

}  // namespace kolvenbrisander
