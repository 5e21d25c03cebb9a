#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kolvenbrisander::test_support {

// One sample group of a profile. The second byte of the sample word carries
// the two low bits of the depth code and the alarm marks.
struct Sample {
  int depthCode = 0;            // 0 to 1023; metres = code x 0.15625
  bool rbt = false;             // bit 1 of the second byte
  bool ascent = false;          // bit 2
  bool deco = false;            // bit 3
  bool breath = false;          // bit 4
  std::uint8_t unusedBits = 0;  // bits 0 and 5 of the second byte, as given
  std::uint8_t workload = 0;    // the workload byte, used in long groups only
};

// Depth code of a depth in metres (the nearest code).
int depthCodeForMetres(double metres);

struct Dive {
  std::array<std::uint8_t, 2> leadBytes = {0x00, 0x00};
  std::uint32_t dayNumber = 144436;  // days since 1 January 1600: 1995-06-15
  std::uint8_t unusedAfterDate = 0;
  std::int16_t startMinutes = 9 * 60 + 14;
  std::string place;        // first counted text
  std::string placeDetail;  // second counted text
  std::uint8_t altitudeFlags = 0;
  bool surfaceIntervalInfinite = false;
  std::uint16_t surfaceInterval = 45;   // written as its word when not infinite
  std::uint8_t infiniteSecondByte = 0;  // second byte when the first is 0xFF
  std::int16_t temperatureHundredths = 2150;
  std::int16_t pressureHundredths = 15300;
  std::array<std::string, 3> countedSkips;
  std::array<std::uint8_t, 19> tissues = {0,  11, 12, 21, 22, 31, 32, 41, 42, 51,
                                          52, 61, 62, 71, 72, 81, 82, 0,  0};

  // A dive with a profile: the first sample is the silent first group.
  bool hasProfile = true;
  std::vector<Sample> samples;
  // Bytes of the sample area written instead of `samples`.
  std::optional<std::string> rawSampleArea;
  // The profile length word; by default 19 + the size of the sample area, or
  // 0 for a dive without profile.
  std::optional<std::uint16_t> profileLengthWord;
  // A dive without profile: the bytes before the 0xA0 that ends its scan.
  std::string skippedBytes;
};

// Where a dive record lies in a built logbook, as byte offsets.
struct DiveOffsets {
  std::size_t start = 0;       // its first byte (the second lead byte when the first is shared)
  std::size_t lengthWord = 0;  // its profile length word
  std::size_t end = 0;         // one past its last byte
};

// Builds logbook files field by field. The lead byte that a dive without
// profile shares with the next dive (its closing 0xA0) is handled here.
class LogbookBuilder {
 public:
  LogbookBuilder& announce(std::uint16_t diveCount);  // default: the number of dives added
  LogbookBuilder& headerBytes(
      std::array<std::uint8_t, 12> bytes);  // count bytes 5, 6 still set by announce
  LogbookBuilder& add(const Dive& dive);
  LogbookBuilder& trailing(std::string bytes);  // after the last dive record
  std::string build() const;
  // Where each added dive lies in what build() returns.
  std::vector<DiveOffsets> offsets() const;

 private:
  std::string build(std::vector<DiveOffsets>* offsets) const;

  std::optional<std::uint16_t> announced_;
  std::array<std::uint8_t, 12> header_{};
  std::vector<Dive> dives_;
  std::string trailing_;
};

// The bytes of a sample area for these samples, group kinds by position.
std::string sampleAreaBytes(const std::vector<Sample>& samples);

// A plausible profile: descent, bottom time, ascent, with a few marks.
std::vector<Sample> plausibleProfile(int groups, double maxDepthMetres, unsigned seed);

}  // namespace kolvenbrisander::test_support
