// Writes a large, valid logbook for the benchmark: many dives with long
// profiles of varied depth, alarm and workload marks, and now and then a dive
// without profile. The same arguments always give the same bytes.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/logbook.hpp"
#include "logbook_builder.hpp"

namespace {

using kolvenbrisander::test_support::Dive;
using kolvenbrisander::test_support::LogbookBuilder;
using kolvenbrisander::test_support::Sample;

using kolvenbrisander::logbook::kLongGroupPeriod;
using kolvenbrisander::logbook::kLongGroupSize;
using kolvenbrisander::logbook::kShortGroupSize;
using kolvenbrisander::logbook::kTissueBlockSize;
constexpr int kLargestProfileLength = 32767;
constexpr int kLargestDiveCount = 65535;
constexpr std::uint32_t kFirstDayNumber = 142000;  // 1988-10-14
// Dives are built and written this many at a time, so that the generator's
// memory does not grow with the logbook.
constexpr int kDivesPerChunk = 16;
constexpr std::size_t kFileHeaderSize = 12;
constexpr std::size_t kLongestCountedText = 255;

struct Options {
  std::string outputPath;
  int dives = 500;
  int profileLength = 32000;  // the profile length word of every dive with profile
  int noProfileEvery = 50;    // every n-th dive has no profile; 0 for none
  unsigned seed = 1;
  // Every dive's place is two texts of the longest length, all different: the
  // largest table of distinct places a UDDF document keeps until its end.
  bool longPlaces = false;
};

// A small deterministic generator, so that runs are comparable.
class Random {
 public:
  explicit Random(unsigned seed) : state_(seed * 2654435761u + 17u) {}
  unsigned below(unsigned bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

// The number of sample groups the converter reads for a profile length word.
int groupsForProfileLength(int profileLength) {
  int groups = 0;
  for (int count = 0; count < profileLength - kTissueBlockSize; ++groups) {
    count += count % kLongGroupPeriod == 0 ? kLongGroupSize : kShortGroupSize;
  }
  return groups;
}

// Adds the marks a real computer sets now and then on top of the plausible
// profile: a run of deco marks near the end, breath and remaining-bottom-time
// warnings, ascent warnings, workload changes and the unused bits.
void addMarks(std::vector<Sample>& samples, Random& random) {
  const std::size_t count = samples.size();
  const bool decoDive = random.below(3) == 0;
  const std::size_t decoStart = count - count / 4;
  const std::size_t decoEnd = count - count / 12;
  unsigned workload = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Sample& sample = samples[i];
    if (decoDive && i >= decoStart && i < decoEnd) {
      sample.deco = true;
    }
    const unsigned roll = random.below(1000);
    sample.breath = sample.breath || roll < 15;
    sample.rbt = sample.rbt || (roll >= 15 && roll < 25);
    sample.ascent = sample.ascent || (roll >= 25 && roll < 40);
    if (roll >= 40 && roll < 100) {
      // Mostly no workload mark; otherwise any byte, of which the three low bits count.
      workload = random.below(3) == 0 ? random.below(256) : 0;
    }
    sample.workload = static_cast<std::uint8_t>(workload);
    sample.unusedBits = static_cast<std::uint8_t>(roll % 16 == 0 ? 0x21 : 0);
  }
}

// A place text of the longest length, different for every dive number: markup
// characters, each of which the document writes as an entity ("&" as the five
// bytes "&amp;"), with the number in base 3 over "&<>" in the first eleven.
std::string longPlace(int number) {
  std::string text(kLongestCountedText, '&');
  constexpr std::string_view kDigits = "&<>";
  for (std::size_t at = 0; number > 0; ++at, number /= 3) {
    text[at] = kDigits[static_cast<std::size_t>(number % 3)];
  }
  return text;
}

Dive makeDive(int number, const Options& options, Random& random) {
  Dive dive;
  dive.leadBytes = {static_cast<std::uint8_t>(random.below(256)),
                    static_cast<std::uint8_t>(random.below(256))};
  dive.dayNumber = kFirstDayNumber + static_cast<std::uint32_t>(number) * 3 + random.below(3);
  dive.startMinutes = static_cast<std::int16_t>(6 * 60 + random.below(14 * 60));
  dive.place = "Site " + std::to_string(1 + random.below(400));
  if (random.below(3) == 0) {
    dive.placeDetail = random.below(2) == 0 ? "North Reef & Wall" : "<wreck> at 30 m";
  }
  if (options.longPlaces) {
    dive.place = longPlace(number);
    dive.placeDetail = longPlace(number);
  }
  dive.altitudeFlags = static_cast<std::uint8_t>(random.below(8) == 0 ? 1u << random.below(4) : 0);
  dive.surfaceIntervalInfinite = random.below(7) == 0;
  dive.surfaceInterval = static_cast<std::uint16_t>(10 + random.below(2000));
  dive.temperatureHundredths = static_cast<std::int16_t>(400 + random.below(2500));
  dive.pressureHundredths = static_cast<std::int16_t>(2000 + random.below(14000));
  dive.countedSkips = {std::string(random.below(4), 'x'), "", std::string(random.below(3), 'y')};
  for (std::uint8_t& tissue : dive.tissues) {
    tissue = static_cast<std::uint8_t>(random.below(256));
  }

  if (options.noProfileEvery > 0 && number % options.noProfileEvery == 0) {
    dive.hasProfile = false;
    dive.skippedBytes = std::string(random.below(6), '\x5A');  // no 0xA0 before the end marker
    return dive;
  }
  const double maxDepth = 6.0 + random.below(1400) / 10.0;  // 6 to 146 m
  dive.samples = kolvenbrisander::test_support::plausibleProfile(
      groupsForProfileLength(options.profileLength), maxDepth, options.seed * 7919u + number);
  addMarks(dive.samples, random);
  dive.profileLengthWord = static_cast<std::uint16_t>(options.profileLength);
  return dive;
}

bool parseNumber(std::string_view text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

void printUsage() {
  std::cerr << "usage: kolven_make_logbook OUTPUT [--dives N] [--profile-length BYTES]\n"
               "                           [--no-profile-every K] [--seed S] [--long-places]\n"
               "  N: 1 to 65535 dives (default 500); BYTES: profile length word, 20 to 32767\n"
               "  (default 32000); K: every K-th dive has no profile, 0 for none (default 50)\n"
               "  --long-places: every place two texts of 255 markup characters, all different\n";
}

bool parseOptions(int argc, char** argv, Options& options) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("--")) {
      if (!options.outputPath.empty()) {
        return false;
      }
      options.outputPath = argument;
      continue;
    }
    if (argument == "--long-places") {
      options.longPlaces = true;
      continue;
    }
    int value = 0;
    if (i + 1 >= arguments.size() || !parseNumber(arguments[++i], value)) {
      return false;
    }
    if (argument == "--dives") {
      options.dives = value;
    } else if (argument == "--profile-length") {
      options.profileLength = value;
    } else if (argument == "--no-profile-every") {
      options.noProfileEvery = value;
    } else if (argument == "--seed") {
      options.seed = static_cast<unsigned>(value);
    } else {
      return false;
    }
  }
  return !options.outputPath.empty() && options.dives >= 1 && options.dives <= kLargestDiveCount &&
         options.profileLength > kTissueBlockSize &&
         options.profileLength <= kLargestProfileLength && options.noProfileEvery >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    printUsage();
    return 2;
  }
  std::ofstream out(options.outputPath, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::perror(options.outputPath.c_str());
    return 1;
  }

  // Each chunk is a logbook of its own announcing the whole count; all but
  // the first lose their file header. A chunk ends only after a dive with
  // profile, since a dive without one shares its closing 0xA0 with the lead
  // byte of the dive after it.
  Random random(options.seed);
  bool headerWritten = false;
  LogbookBuilder chunk;
  int inChunk = 0;
  const auto writeChunk = [&] {
    const std::string bytes = chunk.announce(static_cast<std::uint16_t>(options.dives)).build();
    const std::size_t skip = headerWritten ? kFileHeaderSize : 0;
    out.write(bytes.data() + skip, static_cast<std::streamsize>(bytes.size() - skip));
    headerWritten = true;
    chunk = LogbookBuilder();
    inChunk = 0;
  };
  for (int number = 1; number <= options.dives; ++number) {
    const Dive dive = makeDive(number, options, random);
    chunk.add(dive);
    ++inChunk;
    if (inChunk >= kDivesPerChunk && dive.hasProfile) {
      writeChunk();
    }
  }
  if (inChunk > 0) {
    writeChunk();
  }
  out.close();
  if (!out) {
    std::perror(options.outputPath.c_str());
    return 1;
  }
  return 0;
}
