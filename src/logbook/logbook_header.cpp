#include <array>
#include <string>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander::logbook {

namespace {
constexpr int kDiveCountHighByte = 5;
constexpr int kDiveCountLowByte = 6;
}  // namespace

void readLogbookHeader(ConversionState& state) {
  std::array<std::uint8_t, kFileHeaderSize> header{};
  for (auto& byte : header) {
    byte = state.logbook.readByte();
  }
  // The only big-endian field of the file: high byte first, all 16 bits count.
  state.diveCount =
      static_cast<std::uint16_t>(header[kDiveCountHighByte] << 8 | header[kDiveCountLowByte]);

  state.platform.console.write(
      texts::fillIn(state.say(texts::kDiveCount), {udcf::formatInteger(state.diveCount, 0)}));

  state.leadBytePending = true;
}

}  // namespace kolvenbrisander::logbook
