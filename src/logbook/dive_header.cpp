#include <cstdint>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander::logbook {

namespace {

constexpr int kMinutesPerHour = 60;
constexpr std::uint8_t kInfiniteSurfaceInterval = 0xFF;
constexpr int kUnusedAfterDayNumber = 1;
constexpr int kUnusedAfterSurfaceInterval = 10;
constexpr int kUnusedAfterPressure = 4;
constexpr int kCountedSkips = 3;
constexpr int kUnusedBeforeProfileLength = 16;

void appendCountedText(ByteReader& reader, std::string& text, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    text.push_back(static_cast<char>(reader.readByte()));
  }
}

// The first set bit of 0 to 3 selects the altitude class; none set is sea level.
double altitudeFromFlags(std::uint8_t flags) {
  if (flags & 0x01) return 0;
  if (flags & 0x02) return 900;
  if (flags & 0x04) return 1750;
  if (flags & 0x08) return 2700;
  return 0;
}

}  // namespace

void readDiveHeader(ReaderState& reader) {
  decodeDiveDate(reader);
  ByteReader& in = reader.logbook;
  DiveRecord& dive = reader.dive;

  in.skip(kUnusedAfterDayNumber);

  // Start time in minutes; C++ division truncates toward zero, so the minute
  // carries the sign of the word.
  const std::int16_t time = in.readSignedWord();
  dive.hour = static_cast<std::int16_t>(time / kMinutesPerHour);
  dive.minute = static_cast<std::int16_t>(time % kMinutesPerHour);
  reader.decoded = DecodedFields::startTime;

  dive.place.clear();
  appendCountedText(in, dive.place, in.readByte());
  const unsigned secondPlaceLength = in.readByte();
  if (secondPlaceLength != 0) {
    dive.place += ", ";
  }
  appendCountedText(in, dive.place, secondPlaceLength);
  reader.decoded = DecodedFields::place;

  dive.altitude = altitudeFromFlags(in.readByte());
  reader.decoded = DecodedFields::altitude;

  const std::uint8_t intervalLow = in.readByte();
  const std::uint8_t intervalHigh = in.readByte();
  dive.surfaceIntervalInfinite = intervalLow == kInfiniteSurfaceInterval;
  if (!dive.surfaceIntervalInfinite) {
    dive.surfaceInterval = static_cast<std::uint16_t>(intervalLow | intervalHigh << 8);
  }
  reader.decoded = DecodedFields::surfaceInterval;

  in.skip(kUnusedAfterSurfaceInterval);

  // Hundredths of a degree, to the nearest whole degree (ties to even).
  dive.temperature = udcf::roundHalfEven(in.readSignedWord() / 100.0);
  reader.decoded = DecodedFields::temperature;

  // Hundredths of a bar, truncated to the whole bar left in the tank.
  const int endPressureBar = in.readSignedWord() / 100;
  dive.pressureDrop = kTankStartPressureBar - endPressureBar;
  reader.decoded = DecodedFields::pressureDrop;

  in.skip(kUnusedAfterPressure);
  for (int i = 0; i < kCountedSkips; ++i) {
    in.skip(in.readByte());
  }
  in.skip(kUnusedBeforeProfileLength);
  reader.decoded = DecodedFields::header;
}

}  // namespace kolvenbrisander::logbook
