// Writes the fuzzer's seed corpus: small logbooks, built field by field, that
// between them reach every part of a dive record and both endings of a run.
//
//   make_seed_corpus <directory>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "logbook_builder.hpp"

namespace {

using kolvenbrisander::test_support::Dive;
using kolvenbrisander::test_support::LogbookBuilder;
using kolvenbrisander::test_support::Sample;
using kolvenbrisander::test_support::plausibleProfile;

Dive profileDive(int groups, double depth, unsigned seed) {
  Dive dive;
  dive.samples = plausibleProfile(groups, depth, seed);
  return dive;
}

Dive diveWithoutProfile(std::string skipped) {
  Dive dive;
  dive.hasProfile = false;
  dive.skippedBytes = std::move(skipped);
  return dive;
}

// Every alarm mark, every workload code and the unused bits, in both group kinds.
Dive markedDive() {
  Dive dive;
  dive.place = "Marks";
  for (int i = 0; i < 24; ++i) {
    Sample sample;
    sample.depthCode = i * 43;
    sample.rbt = (i & 1) != 0;
    sample.ascent = (i & 2) != 0;
    sample.deco = (i & 4) != 0;
    sample.breath = (i & 8) != 0;
    sample.unusedBits = static_cast<std::uint8_t>(i & 0x21);
    sample.workload = static_cast<std::uint8_t>(i % 8);
    dive.samples.push_back(sample);
  }
  return dive;
}

// Header fields at their odd values: texts with markup characters, an infinite
// surface interval, negative time and temperature, every altitude class.
std::vector<Dive> oddHeaderDives() {
  std::vector<Dive> dives;
  for (std::uint8_t flags : {0x00, 0x01, 0x02, 0x04, 0x08, 0xF0}) {
    Dive dive = profileDive(4, 9.0, flags);
    dive.altitudeFlags = flags;
    dives.push_back(dive);
  }
  dives[0].place = "Tom & Jerry's <reef>";
  dives[0].placeDetail = "--north--";
  dives[1].surfaceIntervalInfinite = true;
  dives[1].infiniteSecondByte = 0x7F;
  dives[2].startMinutes = -75;
  dives[2].temperatureHundredths = -250;
  dives[3].pressureHundredths = -100;
  dives[3].surfaceInterval = 0x8000;
  dives[4].countedSkips = {"ab", std::string(5, '\xA0'), "c"};
  dives[5].dayNumber = 0xFFFFFF;
  dives[5].leadBytes = {0xA0, 0xA0};
  return dives;
}

std::vector<std::pair<std::string, std::string>> seeds() {
  std::vector<std::pair<std::string, std::string>> out;
  const auto add = [&out](std::string name, std::string bytes) {
    out.emplace_back(std::move(name), std::move(bytes));
  };

  add("no-dives", LogbookBuilder().announce(0).build());
  add("no-dives-trailing", LogbookBuilder().announce(0).trailing("\xA0\x01\x02").build());
  add("one-dive", LogbookBuilder().add(profileDive(40, 18.0, 1)).build());
  // Bit 0 of the first header byte switches the harness to the German console.
  add("one-dive-german", LogbookBuilder()
                             .headerBytes({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                             .add(profileDive(12, 9.0, 8))
                             .add(diveWithoutProfile("\x05"))
                             .build());
  add("deep-dive", LogbookBuilder().add(profileDive(120, 140.0, 2)).build());
  add("no-profile-then-profile", LogbookBuilder()
                                     .add(diveWithoutProfile("\x01\x02\x03"))
                                     .add(profileDive(10, 12.0, 3))
                                     .add(diveWithoutProfile(""))
                                     .add(profileDive(6, 5.0, 4))
                                     .build());
  add("marks", LogbookBuilder().add(markedDive()).build());

  LogbookBuilder odd;
  for (const Dive& dive : oddHeaderDives()) {
    odd.add(dive);
  }
  add("odd-headers", odd.build());

  // Profile lengths that do not fit the groups: shorter than the tissue
  // block, negative, and one that ends inside a long group.
  Dive shortLength;
  shortLength.rawSampleArea = "";
  shortLength.profileLengthWord = 5;
  Dive tissuesOnly;
  tissuesOnly.rawSampleArea = "";
  Dive negativeLength = diveWithoutProfile("\x10\x20");
  negativeLength.profileLengthWord = 0x8001;
  Dive oddLength;
  oddLength.rawSampleArea = std::string("\x20\x40\x01\x21\x80\x22\xC0\x03", 8);
  add("odd-lengths", LogbookBuilder()
                         .add(shortLength)
                         .add(tissuesOnly)
                         .add(negativeLength)
                         .add(oddLength)
                         .build());

  // More dives announced than stored, and a 16-bit count.
  add("announces-more", LogbookBuilder().announce(258).add(profileDive(8, 7.0, 6)).build());
  const std::string cut = LogbookBuilder().add(profileDive(30, 22.0, 7)).build();
  add("cut-in-profile", cut.substr(0, cut.size() - 11));
  add("header-only-part", LogbookBuilder().build().substr(0, 7));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus <directory>\n");
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  for (const auto& [name, bytes] : seeds()) {
    std::ofstream file(directory / (name + ".log"), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", (directory / name).c_str());
      return 1;
    }
  }
  return 0;
}
