/*
 * Checks how a dive's header is decoded from logbook bytes, field by field and at the edges of
 * each field's range. In the fixture tests a Dive with a few fields changed goes through decode(),
 * which builds a logbook, stores it in an in-memory file system and reads the file header and then
 * the dive header. The returned record, or the reader's position, is compared with the expected
 * one. The test of cut logbooks does without the fixture: it opens ever longer prefixes of one
 * logbook and checks the progress each reader reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/conversion_state.hpp"
#include "in_memory_run.hpp"
#include "logbook/logbook.hpp"
#include "logbook_builder.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::LogbookBuilder;

// Reads the file header and the first dive's header of a one-dive logbook.
class HeaderDecoding : public ::testing::Test {
 protected:
  // Writes "dives.log" anew and opens it again, so a loop can call this once per case on the same
  // state_. The record is returned as a copy, while the reader stays where the header ended, for
  // tests that go on reading from there.
  DiveRecord decode(const Dive& dive) {
    const LogbookBuilder builder = LogbookBuilder().add(dive);
    files_.files["dives.log"] = builder.build();
    // Taken from the builder, not from the reader, so that comparing it with the reader's offset
    // is a real check.
    lengthWordOffset_ = builder.offsets().at(0).lengthWord;
    state_.reader.logbook.open(files_.openForReading("dives.log"));
    logbook::readLogbookHeader(state_);
    state_.diveNumber = 1;
    logbook::readDiveHeader(state_.reader);
    return state_.reader.dive;
  }

  // Where the profile length word of the decoded logbook stands.
  std::uint64_t lengthWordOffset_ = 0;

  // The order of these members matters: services_ is built on the three above it and state_ on
  // services_, and members are initialized in the order of their declaration.
  platform::MemoryConsole console_;
  platform::MemoryFileSystem files_;
  platform::FixedClock clock_{test_support::kConversionTime};
  platform::Platform services_{console_, files_, clock_};
  ConversionState state_{services_, udcf::kDocumentKind};
};

TEST_F(HeaderDecoding, StopsExactlyAtTheProfileLengthWord) {
  Dive dive;
  dive.place = "Dahab";
  dive.placeDetail = "Canyon";
  // Lengths 3, 0 and 200: an empty text still has to be stepped over, and 200 is more than a
  // signed byte can hold.
  dive.countedSkips = {"abc", "", std::string(200, 'z')};
  decode(dive);
  EXPECT_EQ(state_.reader.logbook.offset(), lengthWordOffset_);
  // Reading the word moves the reader on, so the offset is compared first. The test sets no
  // profile, so 19 comes from the Dive's defaults.
  EXPECT_EQ(state_.reader.logbook.readWord(), 19) << "the next word is the profile length";
}

// A logbook that ends inside a dive header leaves decoded every field whose
// last byte it holds, and the reader says which, on its own state.
TEST(HeaderDecodingCut, SaysHowFarItDecoded) {
  Dive dive;
  dive.place = "Riff";
  dive.placeDetail = "Bay";  // P = D + 11, Q = D + 15
  const LogbookBuilder builder = LogbookBuilder().add(dive);
  const std::string bytes = builder.build();
  const std::size_t day = builder.offsets().at(0).start + 2;  // D: after both lead bytes
  const std::size_t lengthWord = builder.offsets().at(0).lengthWord;

  using logbook::DecodedFields;
  // A length of day + n keeps the bytes up to D + n - 1. So day + 14 lacks the last letter of
  // "Bay", while day + 15 holds it and ends just before the altitude flags at Q.
  const struct {
    const char* what;
    std::size_t length;
    DecodedFields decoded;
  } cases[] = {
      {"in the lead bytes", day - 1, DecodedFields::none},
      {"in the day number", day + 2, DecodedFields::none},
      {"in the time word", day + 5, DecodedFields::date},
      {"in the second place text", day + 14, DecodedFields::startTime},
      {"before the altitude flags", day + 15, DecodedFields::place},
      {"in the surface interval", day + 17, DecodedFields::altitude},
      {"in the temperature word", day + 29, DecodedFields::surfaceInterval},
      {"in the pressure word", day + 31, DecodedFields::temperature},
      {"after the pressure word", day + 32, DecodedFields::pressureDrop},
      {"before the profile length word", lengthWord - 1, DecodedFields::pressureDrop},
      {"at the profile length word", lengthWord, DecodedFields::header},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem files;
    files.files["dives.log"] = bytes.substr(0, c.length);
    // A new reader for each length, so that no progress is carried over from the case before.
    ReaderState reader;
    reader.logbook.open(files.openForReading("dives.log"));
    logbook::readFileHeader(reader);
    // The header ends before the profile length word, so a file cut exactly there still decodes
    // without an exception; one byte less throws.
    if (c.decoded == DecodedFields::header) {
      logbook::readDiveHeader(reader);
    } else {
      EXPECT_THROW(logbook::readDiveHeader(reader), logbook::LogbookEnded);
    }
    EXPECT_EQ(reader.decoded, c.decoded);
  }
}

TEST_F(HeaderDecoding, TimeWordSplitsTowardZero) {
  // Quotient and remainder of a division by 60 that both keep the sign: -32768 is -546 * 60 - 8.
  // Nothing wraps at midnight, so 1440 gives 24:00.
  const struct {
    std::int16_t minutes;
    int hour;
    int minute;
  } cases[] = {{0, 0, 0},   {554, 9, 14},       {1439, 23, 59}, {1440, 24, 0},
               {-1, 0, -1}, {-32768, -546, -8}, {32767, 546, 7}};
  for (const auto& c : cases) {
    Dive dive;
    dive.startMinutes = c.minutes;
    const DiveRecord decoded = decode(dive);
    EXPECT_EQ(decoded.hour, c.hour) << c.minutes;
    EXPECT_EQ(decoded.minute, c.minute) << c.minutes;
  }
}

TEST_F(HeaderDecoding, PlaceJoinsBothTextsWhole) {
  const std::string long255(255, 'a');
  // The second text decides about the separator: ", " is put in when it is not empty, even after
  // an empty first text. The last case passes its lengths, 5 and 8, because a zero byte would end
  // the literal early; its bytes come through neither converted nor escaped.
  const struct {
    std::string first;
    std::string second;
    std::string place;
  } cases[] = {
      {"Riff", "", "Riff"},
      {"", "Bay", ", Bay"},
      {"", "", ""},
      {"Cala", "Ibiza", "Cala, Ibiza"},
      {long255, "B", long255 + ", B"},  // nothing is cut
      {std::string("\x81\xFF\x00<&", 5), "x", std::string("\x81\xFF\x00<&, x", 8)},
  };
  for (const auto& c : cases) {
    Dive dive;
    dive.place = c.first;
    dive.placeDetail = c.second;
    EXPECT_EQ(decode(dive).place, c.place);
  }
}

TEST_F(HeaderDecoding, AltitudeTakesTheLowestFlagBit) {
  // Bits 0 to 3 stand for 0, 900, 1750 and 2700. In 0x06 bits 1 and 2 are set and bit 1 wins,
  // giving 900; 0xF0 has none of the four and gives 0.
  const struct {
    std::uint8_t flags;
    double altitude;
  } cases[] = {{0x00, 0},    {0x01, 0},    {0x02, 900},  {0x03, 0}, {0x06, 900},
               {0x04, 1750}, {0x0C, 1750}, {0x08, 2700}, {0xF0, 0}, {0xF8, 2700}};
  for (const auto& c : cases) {
    Dive dive;
    dive.altitudeFlags = c.flags;
    EXPECT_EQ(decode(dive).altitude, c.altitude) << int{c.flags};
  }
}

TEST_F(HeaderDecoding, SurfaceIntervalIsInfiniteWhenItsFirstByteIsFF) {
  // 0xFF00 stays finite because its low byte, 0x00, comes first in the file. 0x8000 shows that the
  // word is unsigned.
  const struct {
    bool infinite;
    std::uint8_t secondByte;
    std::uint16_t word;
    bool decodedInfinite;
    std::uint16_t decodedWord;
  } cases[] = {
      {.infinite = true, .secondByte = 0x00, .word = 0, .decodedInfinite = true, .decodedWord = 0},
      {.infinite = true, .secondByte = 0x7F, .word = 0, .decodedInfinite = true, .decodedWord = 0},
      {.infinite = false, .secondByte = 0, .word = 45, .decodedInfinite = false, .decodedWord = 45},
      {.infinite = false,
       .secondByte = 0,
       .word = 0xFF00,
       .decodedInfinite = false,
       .decodedWord = 0xFF00},
      {.infinite = false,
       .secondByte = 0,
       .word = 0x8000,
       .decodedInfinite = false,
       .decodedWord = 0x8000},
  };
  for (const auto& c : cases) {
    Dive dive;
    dive.surfaceIntervalInfinite = c.infinite;
    dive.infiniteSecondByte = c.secondByte;
    dive.surfaceInterval = c.word;
    const DiveRecord decoded = decode(dive);
    EXPECT_EQ(decoded.surfaceIntervalInfinite, c.decodedInfinite);
    // With an infinite interval the word is left unchecked.
    if (!c.decodedInfinite) {
      EXPECT_EQ(decoded.surfaceInterval, c.decodedWord);
    }
  }
}

TEST_F(HeaderDecoding, TemperatureRoundsHalfToEven) {
  // Exact halves go to the even neighbour: 22.5 to 22, but 1.5 to 2. 2251 is past the half and
  // gives 23.
  const struct {
    std::int16_t hundredths;
    double degrees;
  } cases[] = {{2150, 22}, {2250, 22}, {2251, 23}, {2249, 22},   {50, 0},       {150, 2},
               {-50, 0},   {-150, -2}, {-250, -2}, {32767, 328}, {-32768, -328}};
  for (const auto& c : cases) {
    Dive dive;
    dive.temperatureHundredths = c.hundredths;
    const double degrees = decode(dive).temperature;
    EXPECT_EQ(degrees, c.degrees) << c.hundredths;
    // -0.5 rounds to -0.0, which compares equal to 0, so the check above would let it pass; the
    // sign bit has to be looked at separately.
    EXPECT_FALSE(std::signbit(degrees) && degrees == 0) << "no negative zero for " << c.hundredths;
  }
}

TEST_F(HeaderDecoding, PressureIsTruncatedToWholeBar) {
  // The drop is 200 less the whole bar: 5099 becomes 50 and gives 150, where rounding would give
  // 149. Negative values are cut toward zero too, so -150 becomes -1 and gives 201.
  const struct {
    std::int16_t hundredths;
    double pressureDrop;
  } cases[] = {{20000, 0},  {15300, 47},   {5099, 150},  {0, 200},
               {-150, 201}, {32767, -127}, {-32768, 527}};
  for (const auto& c : cases) {
    Dive dive;
    dive.pressureHundredths = c.hundredths;
    EXPECT_EQ(decode(dive).pressureDrop, c.pressureDrop) << c.hundredths;
  }
}

}  // namespace
}  // namespace kolvenbrisander
