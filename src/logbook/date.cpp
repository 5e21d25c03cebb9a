#include <cstdint>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"

namespace kolvenbrisander::logbook {

namespace {

// Days from 1 March of year 0 of the proleptic Gregorian calendar; the
// calendar repeats every 400 years (146097 days), and counting from March puts
// the leap day at the end of each year.
constexpr std::int64_t kDaysPerEra = 146097;

constexpr std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * kDaysPerEra + dayOfEra;
}

constexpr std::int64_t kDayNumberEpoch = daysFromCivil(1600, 1, 1);

}  // namespace

CalendarDate dateFromDayNumber(std::int64_t dayNumber) {
  const std::int64_t days = kDayNumberEpoch + dayNumber;  // positive from 0000-03-01 on
  const std::int64_t era = days / kDaysPerEra;
  const std::int64_t dayOfEra = days - era * kDaysPerEra;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
          static_cast<std::int32_t>(day)};
}

void decodeDiveDate(ReaderState& reader) {
  reader.decoded = DecodedFields::none;
  // The lead bytes carry nothing; after a dive without profile the 0xA0 that
  // ended its scan stood in place of the first one.
  if (reader.leadBytePending) {
    reader.logbook.readByte();
  }
  reader.logbook.readByte();
  reader.leadBytePending = true;

  const std::uint32_t b0 = reader.logbook.readByte();
  const std::uint32_t b1 = reader.logbook.readByte();
  const std::uint32_t b2 = reader.logbook.readByte();
  reader.dive.dayNumber = b0 | b1 << 8 | b2 << 16;
  const CalendarDate date = dateFromDayNumber(reader.dive.dayNumber);
  reader.dive.year = date.year;
  reader.dive.month = date.month;
  reader.dive.day = date.day;
  reader.decoded = DecodedFields::date;
}

}  // namespace kolvenbrisander::logbook
