#pragma once

#include <array>
#include <cstdint>

// The logbook reader: every byte of a logbook is read here, once and front
// to back (the file header, each dive record's header, date, profile length
// and tissue block; the sample area in sample_area.hpp), into the reader's
// part of the run's state.

namespace kolvenbrisander {
struct ConversionState;
struct ReaderState;
}  // namespace kolvenbrisander

namespace kolvenbrisander::logbook {

inline constexpr int kFileHeaderSize = 12;
using FileHeader = std::array<std::uint8_t, kFileHeaderSize>;

// The profile after its length word: the tissue block, then the sample area,
// a repetition of one long group (sample word and workload byte) and two
// short groups (sample word only) every seven bytes.
inline constexpr int kTissueBlockSize = 19;
inline constexpr int kLongGroupPeriod = 7;
inline constexpr int kLongGroupSize = 3;
inline constexpr int kShortGroupSize = 2;

// Every tank starts full at this pressure; the logbook keeps what is left.
inline constexpr int kTankStartPressureBar = 200;
// The documents give pressures in pascal.
inline constexpr double kPascalPerBar = 100000;

// How far the reader has decoded the dive record it reads, in the order of
// the record's fields: when the logbook ends inside a record, the fields up
// to this one are decoded and the others are not.
enum class DecodedFields : std::uint8_t {
  none,
  date,
  startTime,
  place,  // both place texts
  altitude,
  surfaceInterval,
  temperature,
  pressureDrop,
  header,  // the whole dive header, up to the profile length word
};

// Reads the 12-byte file header and sets diveCount; the next dive record
// begins with both lead bytes.
void readFileHeader(ReaderState& reader);

// The file header of a logbook that announces `diveCount` dives; its other
// bytes carry nothing and are 0.
FileHeader fileHeaderFor(std::uint16_t diveCount);

// readFileHeader, then the console line that says how many dives the
// logbook holds.
void readLogbookHeader(ConversionState& state);

// Consumes a dive record from its lead bytes up to the profile length word and
// fills reader.dive, noting in reader.decoded how far it got.
void readDiveHeader(ReaderState& reader);

// Consumes the lead bytes and the day number and sets the dive's date.
void decodeDiveDate(ReaderState& reader);

// The offset at which the next dive record begins: its first lead byte, or
// the 0xA0 that ended the scan of a dive without profile and stands in for it.
std::uint64_t nextRecordStart(const ReaderState& reader);

// Reads the profile length word, right after the dive header.
int readProfileLength(ReaderState& reader);

// A profile length word greater than 0 says that the tissue block and the
// sample area follow; any other, 0x8000 to 0xFFFF included, that none does.
constexpr bool profileFollows(int profileLength) { return profileLength > 0; }

// The 19 bytes after the length word of a dive with profile.
using TissueBlock = std::array<std::uint8_t, kTissueBlockSize>;
TissueBlock readTissueBlock(ReaderState& reader);
void skipTissueBlock(ReaderState& reader);

// The scan of a dive without profile: consumes the bytes after its length
// word up to and including the next 0xA0, which is taken for the first lead
// byte of the next dive record.
void scanToNextDiveRecord(ReaderState& reader);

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
