// Writes the example logbook examples/dives.log: five dives of a diving
// holiday in 1996 and one lake dive, made field by field with the logbook
// builder the tests use. Run it again after a change here and commit the
// new file; a test checks that the committed logbook is what this makes.
//
//   kolven_make_example examples/dives.log

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "logbook_builder.hpp"

namespace {

using kolvenbrisander::test_support::depthCodeForMetres;
using kolvenbrisander::test_support::Dive;
using kolvenbrisander::test_support::LogbookBuilder;
using kolvenbrisander::test_support::Sample;

// The dive computer stores one depth sample every 20 seconds.
constexpr int kSamplesPerMinute = 3;
// Every third sample is a long group, the only kind that carries a workload byte.
constexpr int kLongGroupEvery = 3;

// Days since 1 January 1600.
constexpr std::uint32_t k13July1996 = 144830;
constexpr std::uint32_t k14July1996 = 144831;
constexpr std::uint32_t k21September1996 = 144900;

constexpr std::uint8_t kAltitudeSeaLevel = 0x01;
constexpr std::uint8_t kAltitude900Metres = 0x02;

struct Waypoint {
  double minute;
  double metres;
};

// A profile through the waypoints, straight lines between them, with a small
// up and down at depth as a real diver's line has. Depth codes are whole
// numbers, so the file comes out the same on every machine.
std::vector<Sample> profileThrough(std::initializer_list<Waypoint> waypoints) {
  constexpr int kRipple[] = {0, 1, 2, 1, 0, -1, -2, -1};
  constexpr int kRippleLength = static_cast<int>(std::size(kRipple));
  std::vector<Sample> samples;
  const Waypoint* from = waypoints.begin();
  const double lastMinute = (waypoints.end() - 1)->minute;
  for (int index = 0; index <= static_cast<int>(lastMinute * kSamplesPerMinute); ++index) {
    const double minute = static_cast<double>(index) / kSamplesPerMinute;
    while (from + 2 != waypoints.end() && (from + 1)->minute <= minute) {
      ++from;
    }
    const Waypoint* to = from + 1;
    const double share = (minute - from->minute) / (to->minute - from->minute);
    const double metres = from->metres + share * (to->metres - from->metres);
    Sample sample;
    sample.depthCode = depthCodeForMetres(metres);
    if (metres > 3.0) {
      sample.depthCode = std::max(0, sample.depthCode + kRipple[index % kRippleLength]);
    }
    samples.push_back(sample);
  }
  return samples;
}

constexpr int kSecondsPerSample = 60 / kSamplesPerMinute;

std::size_t sampleIndex(int minute, int second = 0) {
  return static_cast<std::size_t>((minute * 60 + second) / kSecondsPerSample);
}

Sample& sampleAt(std::vector<Sample>& samples, int minute, int second = 0) {
  return samples.at(sampleIndex(minute, second));
}

// Workload marks land on the long group at or before the given minute.
void markWorkload(std::vector<Sample>& samples, int minute, std::uint8_t workloadBits) {
  const auto index = static_cast<std::size_t>(minute * kSamplesPerMinute);
  samples.at(index - index % kLongGroupEvery).workload = workloadBits;
}

Dive giftunMorning() {
  Dive dive;
  dive.dayNumber = k13July1996;
  dive.startMinutes = 9 * 60 + 14;
  dive.place = "Hurghada";
  dive.placeDetail = "Giftun Kebir";
  dive.altitudeFlags = kAltitudeSeaLevel;
  dive.surfaceIntervalInfinite = true;  // the first dive of the holiday
  dive.temperatureHundredths = 2640;
  dive.pressureHundredths = 7200;
  dive.samples = profileThrough({{0, 0},
                                 {2, 12},
                                 {4, 22},
                                 {5, 24},
                                 {20, 22},
                                 {28, 16},
                                 {36, 12},
                                 {40, 6},
                                 {41, 5},
                                 {44, 5},
                                 {46, 0}});
  // Finning against the current along the drop-off.
  markWorkload(dive.samples, 21, 0x01);
  markWorkload(dive.samples, 22, 0x02);
  markWorkload(dive.samples, 23, 0x01);
  return dive;
}

Dive abuRamadaAfternoon() {
  Dive dive;
  dive.dayNumber = k13July1996;
  dive.startMinutes = 13 * 60 + 40;
  dive.place = "Hurghada";
  dive.placeDetail = "Abu Ramada";
  dive.altitudeFlags = kAltitudeSeaLevel;
  dive.surfaceInterval = 220;
  dive.temperatureHundredths = 2710;
  dive.pressureHundredths = 9000;
  dive.tissues = {0, 38, 41, 35, 37, 30, 33, 26, 28, 22, 24, 19, 20, 16, 17, 14, 15, 0, 0};
  dive.samples = profileThrough({{0, 0}, {3, 12}, {4, 14}, {40, 11}, {48, 5}, {51, 5}, {52, 0}});
  markWorkload(dive.samples, 30, 0x01);
  return dive;
}

Dive panoramaDeep() {
  Dive dive;
  dive.dayNumber = k14July1996;
  dive.startMinutes = 8 * 60 + 55;
  dive.place = "Safaga";
  dive.placeDetail = "Panorama Reef & Abu Alama";
  dive.altitudeFlags = kAltitudeSeaLevel;
  dive.surfaceInterval = 1103;
  dive.temperatureHundredths = 2480;
  dive.pressureHundredths = 4000;
  dive.tissues = {0, 52, 58, 47, 51, 40, 44, 33, 36, 27, 29, 22, 24, 19, 20, 16, 17, 0, 0};
  dive.samples = profileThrough({{0, 0},
                                 {3, 20},
                                 {5, 34},
                                 {12, 33},
                                 {16, 24},
                                 {18, 22},
                                 {26, 14},
                                 {30, 9},
                                 {31, 3},
                                 {36, 3},
                                 {38, 0}});
  // Hard finning at depth; the computer flags breathing and the remaining
  // bottom time, then decompression; the ascent from 9 m is too fast.
  markWorkload(dive.samples, 7, 0x04);
  markWorkload(dive.samples, 8, 0x02);
  sampleAt(dive.samples, 8).breath = true;
  sampleAt(dive.samples, 11).rbt = true;
  sampleAt(dive.samples, 12).rbt = true;
  for (std::size_t index = sampleIndex(14); index <= sampleIndex(30, 40); ++index) {
    dive.samples.at(index).deco = true;
  }
  sampleAt(dive.samples, 30, 20).ascent = true;
  sampleAt(dive.samples, 30, 40).ascent = true;
  return dive;
}

// A dive the computer kept no profile of: only its header is in the logbook.
Dive houseReefWithoutProfile() {
  Dive dive;
  dive.dayNumber = k14July1996;
  dive.startMinutes = 14 * 60 + 10;
  dive.place = "Safaga";
  dive.placeDetail = "Hausriff";
  dive.altitudeFlags = kAltitudeSeaLevel;
  dive.surfaceInterval = 237;
  dive.temperatureHundredths = 2550;
  dive.pressureHundredths = 11000;
  dive.hasProfile = false;
  dive.skippedBytes = std::string("\x00\x00\x00", 3);
  return dive;
}

Dive walchensee() {
  Dive dive;
  dive.dayNumber = k21September1996;
  dive.startMinutes = 10 * 60 + 30;
  dive.place = "Walchensee";
  dive.placeDetail = "Galerie";
  dive.altitudeFlags = kAltitude900Metres;
  dive.surfaceIntervalInfinite = true;
  dive.temperatureHundredths = 810;
  dive.pressureHundredths = 8500;
  dive.tissues = {0, 30, 34, 28, 31, 25, 27, 22, 24, 20, 21, 18, 19, 16, 17, 15, 15, 0, 0};
  dive.samples =
      profileThrough({{0, 0}, {3, 15}, {5, 18}, {22, 16}, {32, 6}, {33, 5}, {36, 5}, {38, 0}});
  markWorkload(dive.samples, 12, 0x01);
  return dive;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.log\n", argv[0]);
    return 1;
  }
  LogbookBuilder builder;
  builder.add(giftunMorning())
      .add(abuRamadaAfternoon())
      .add(panoramaDeep())
      .add(houseReefWithoutProfile())
      .add(walchensee());
  const std::string logbook = builder.build();

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(logbook.data(), static_cast<std::streamsize>(logbook.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
