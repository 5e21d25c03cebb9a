/*
 * Takes the dive count out of the logbook's file header, puts one into a new header, and reports
 * the count read on the console.
 */
#include <array>
#include <string>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander::logbook {

namespace {
// Counted from 0: bytes 0x01 here and 0x2C in the next give 256 + 44 = 300 dives.
constexpr int kDiveCountHighByte = 5;
constexpr int kDiveCountLowByte = 6;
}  // namespace

void readFileHeader(ReaderState& reader) {
  FileHeader header{};
  for (auto& byte : header) {
    byte = reader.logbook.readByte();
  }
  // The only big-endian field of the file: high byte first, all 16 bits count.
  reader.diveCount =
      static_cast<std::uint16_t>(header[kDiveCountHighByte] << 8 | header[kDiveCountLowByte]);
  // With this set, nextRecordStart returns the current offset, not one less.
  reader.leadBytePending = true;
}

FileHeader fileHeaderFor(std::uint16_t diveCount) {
  FileHeader header{};
  header[kDiveCountHighByte] = static_cast<std::uint8_t>(diveCount >> 8);
  header[kDiveCountLowByte] = static_cast<std::uint8_t>(diveCount & 0xFF);
  return header;
}

void readLogbookHeader(ConversionState& state) {
  // Must run first, since the message prints the diveCount it sets.
  readFileHeader(state.reader);
  state.platform.console.write(texts::fillIn(state.say(texts::kDiveCount),
                                             {udcf::formatInteger(state.reader.diveCount, 0)}));
}

}  // namespace kolvenbrisander::logbook
