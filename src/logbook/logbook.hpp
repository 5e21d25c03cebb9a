#pragma once

#include <cstdint>

namespace kolvenbrisander {
struct ConversionState;
}

namespace kolvenbrisander::logbook {

inline constexpr int kFileHeaderSize = 12;

// The profile after its length word: the tissue block, then the sample area,
// a repetition of one long group (sample word and workload byte) and two
// short groups (sample word only) every seven bytes.
inline constexpr int kTissueBlockSize = 19;
inline constexpr int kLongGroupPeriod = 7;
inline constexpr int kLongGroupSize = 3;
inline constexpr int kShortGroupSize = 2;

// Reads the 12-byte file header, sets diveCount and tells the console how many
// dives the logbook holds.
void readLogbookHeader(ConversionState& state);

// Consumes a dive record from its lead bytes up to the profile length word and
// fills state.dive.
void readDiveHeader(ConversionState& state);

// Consumes the lead bytes and the day number and sets the dive's date.
void decodeDiveDate(ConversionState& state);

struct CalendarDate {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
};

// The Gregorian date of a day number: days counted from 1 January 1600 (day 0).
// A day number may also lie before that day (a dive whose start time moves it
// back by some days), down to -500000 (year 231).
CalendarDate dateFromDayNumber(std::int64_t dayNumber);

}  // namespace kolvenbrisander::logbook
