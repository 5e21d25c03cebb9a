/*
 * Turns dives described field by field into the bytes of a logbook file that tests can feed to the
 * program. The setters of the builder only collect state and return the builder for chaining; the
 * private build lays out header, dives and trailing bytes in one pass over that state. The public
 * build and offsets both run that pass, so recorded positions and bytes cannot drift apart. Sample
 * areas come from sampleAreaBytes, whose input a test may write by hand or take from
 * plausibleProfile.
 */
#include "logbook_builder.hpp"

#include <algorithm>
#include <cmath>

namespace kolvenbrisander::test_support {

namespace {

constexpr int kTissueBlockSize = 19;
constexpr int kLongGroupPeriod = 7;

void putByte(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }

// Low byte first, unlike the dive count in the header: 45 becomes 2D 00.
void putWord(std::string& out, unsigned value) {
  putByte(out, value);
  putByte(out, value >> 8);
}

// The length has a single byte, so count and content agree only for texts of up to 255 bytes.
void putCounted(std::string& out, const std::string& text) {
  putByte(out, static_cast<unsigned>(text.size()));
  out += text;
}

}  // namespace

// Rounds to the nearest step and holds the result within ten bits: 10 m gives 64, while negative
// depths give 0.
int depthCodeForMetres(double metres) {
  return std::clamp(static_cast<int>(std::lround(metres / 0.15625)), 0, 1023);
}

std::string sampleAreaBytes(const std::vector<Sample>& samples) {
  std::string out;
  for (const Sample& sample : samples) {
    // Decided by the bytes written so far: groups of 3, 2 and 2 bytes fill one period of seven, so
    // every third group, beginning with the first, is long.
    const bool longGroup = out.size() % kLongGroupPeriod == 0;
    const unsigned code = static_cast<unsigned>(sample.depthCode) & 0x3FF;
    // The ten-bit code is split 8 + 2: code 67 (0x43) gives a first byte of 0x10 and 0xC0 in the
    // top bits of the second.
    unsigned second = (code & 0x03) << 6;
    second |= sample.rbt ? 0x02 : 0;
    second |= sample.ascent ? 0x04 : 0;
    second |= sample.deco ? 0x08 : 0;
    second |= sample.breath ? 0x10 : 0;
    second |= sample.unusedBits & 0x21;
    putByte(out, code >> 2);
    putByte(out, second);
    if (longGroup) {
      putByte(out, sample.workload);
    }
  }
  return out;
}

// The same arguments give the same profile, since all variation comes from a generator started
// from the seed. With 40 groups, 5 descend from 0 m, 27 stay between 80 and just under 100 percent
// of the maximum, and 8 ascend to 0 m.
std::vector<Sample> plausibleProfile(int groups, double maxDepthMetres, unsigned seed) {
  std::vector<Sample> samples;
  unsigned state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  const int descent = std::max(1, groups / 8);
  const int ascent = std::max(1, groups / 5);
  for (int i = 0; i < groups; ++i) {
    double depth = maxDepthMetres;
    if (i < descent) {
      depth = maxDepthMetres * i / descent;
    } else if (i >= groups - ascent) {
      depth = maxDepthMetres * (groups - 1 - i) / ascent;
    } else {
      depth = maxDepthMetres * (0.8 + 0.2 * static_cast<double>(next() % 100) / 100.0);
    }
    Sample sample;
    sample.depthCode = depthCodeForMetres(depth);
    // One roll decides all marks of a group, so they can coincide: a 7 during the ascent sets
    // ascent, breath and workload 7.
    const unsigned roll = next() % 100;
    sample.ascent = i >= groups - ascent && roll < 10;
    sample.deco = roll == 42;
    sample.breath = roll == 7;
    sample.rbt = roll == 13;
    sample.workload = static_cast<std::uint8_t>(roll < 20 ? (roll % 8) : 0);
    samples.push_back(sample);
  }
  return samples;
}

LogbookBuilder& LogbookBuilder::announce(std::uint16_t diveCount) {
  announced_ = diveCount;
  return *this;
}

LogbookBuilder& LogbookBuilder::headerBytes(std::array<std::uint8_t, 12> bytes) {
  header_ = bytes;
  return *this;
}

LogbookBuilder& LogbookBuilder::add(const Dive& dive) {
  dives_.push_back(dive);
  return *this;
}

LogbookBuilder& LogbookBuilder::trailing(std::string bytes) {
  trailing_ = std::move(bytes);
  return *this;
}

std::string LogbookBuilder::build() const { return build(nullptr); }

std::vector<DiveOffsets> LogbookBuilder::offsets() const {
  std::vector<DiveOffsets> offsets;
  build(&offsets);
  return offsets;
}

std::string LogbookBuilder::build(std::vector<DiveOffsets>* offsets) const {
  std::string out;
  std::array<std::uint8_t, 12> header = header_;
  const unsigned count = announced_ ? *announced_ : static_cast<unsigned>(dives_.size());
  header[5] = static_cast<std::uint8_t>(count >> 8);
  header[6] = static_cast<std::uint8_t>(count);
  for (const std::uint8_t byte : header) {
    putByte(out, byte);
  }

  bool firstLeadByteShared = false;  // the previous dive's 0xA0 stands in for it
  for (const Dive& dive : dives_) {
    DiveOffsets where;
    where.start = out.size();
    if (!firstLeadByteShared) {
      putByte(out, dive.leadBytes[0]);
    }
    putByte(out, dive.leadBytes[1]);
    // Three bytes, lowest first: 144436 (0x023434) becomes 34 34 02.
    putByte(out, dive.dayNumber);
    putByte(out, dive.dayNumber >> 8);
    putByte(out, dive.dayNumber >> 16);
    putByte(out, dive.unusedAfterDate);
    putWord(out, static_cast<std::uint16_t>(dive.startMinutes));
    putCounted(out, dive.place);
    putCounted(out, dive.placeDetail);
    putByte(out, dive.altitudeFlags);
    if (dive.surfaceIntervalInfinite) {
      putByte(out, 0xFF);
      putByte(out, dive.infiniteSecondByte);
    } else {
      putWord(out, dive.surfaceInterval);
    }
    out.append(10, '\0');
    putWord(out, static_cast<std::uint16_t>(dive.temperatureHundredths));
    putWord(out, static_cast<std::uint16_t>(dive.pressureHundredths));
    out.append(4, '\0');
    for (const std::string& skip : dive.countedSkips) {
      putCounted(out, skip);
    }
    out.append(16, '\0');

    where.lengthWord = out.size();
    if (dive.hasProfile) {
      const std::string area =
          dive.rawSampleArea ? *dive.rawSampleArea : sampleAreaBytes(dive.samples);
      // A given length word changes only this field, not the bytes that follow, so a test can make
      // the two disagree. By default, three samples (7 bytes) give 26.
      putWord(out, dive.profileLengthWord ? *dive.profileLengthWord
                                          : static_cast<unsigned>(kTissueBlockSize + area.size()));
      for (const std::uint8_t byte : dive.tissues) {
        putByte(out, byte);
      }
      out += area;
      firstLeadByteShared = false;
    } else {
      putWord(out, dive.profileLengthWord ? *dive.profileLengthWord : 0);
      out += dive.skippedBytes;
      putByte(out, 0xA0);
      firstLeadByteShared = true;
    }
    where.end = out.size();
    if (offsets != nullptr) {
      offsets->push_back(where);
    }
  }
  out += trailing_;
  return out;
}

}  // namespace kolvenbrisander::test_support
