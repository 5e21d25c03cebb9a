#include <cstdint>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"

// The dive record after its header: the profile length word, then either
// the tissue block and the sample area (logbook/sample_area.hpp) or the scan
// of a dive without profile.
namespace kolvenbrisander::logbook {

namespace {
constexpr std::uint8_t kResyncMarker = 0xA0;
}  // namespace

std::uint64_t nextRecordStart(const ReaderState& reader) {
  return reader.logbook.offset() - (reader.leadBytePending ? 0 : 1);
}

int readProfileLength(ReaderState& reader) { return reader.logbook.readSignedWord(); }

TissueBlock readTissueBlock(ReaderState& reader) {
  TissueBlock block{};
  for (auto& byte : block) {
    byte = reader.logbook.readByte();
  }
  return block;
}

void skipTissueBlock(ReaderState& reader) { reader.logbook.skip(kTissueBlockSize); }

void scanToNextDiveRecord(ReaderState& reader) {
  while (reader.logbook.readByte() != kResyncMarker) {
  }
  reader.leadBytePending = false;
}

}  // namespace kolvenbrisander::logbook
