#pragma once

// The logbooks of the tests of several logbooks as one, built field by field.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "combine/combine.hpp"
#include "logbook_builder.hpp"
#include "memory_platform.hpp"

namespace kolvenbrisander::test_support {

using combine::LogbookScan;

inline LogbookScan scan(const std::string& bytes) {
  platform::MemoryFileSystem files;
  files.files["scanned.log"] = bytes;
  return combine::scanLogbook(files.openForReading("scanned.log"));
}

inline Sample depth(int code) {
  Sample sample;
  sample.depthCode = code;
  return sample;
}

// The start and the place of a dive, the dive record's other fields their defaults.
inline Dive diveAt(std::uint32_t dayNumber, int hour, int minute, std::string place) {
  Dive dive;
  dive.dayNumber = dayNumber;
  dive.startMinutes = static_cast<std::int16_t>(hour * 60 + minute);
  dive.place = std::move(place);
  return dive;
}

inline Dive withProfile(Dive dive, int groups, double metres, unsigned seed) {
  dive.samples = test_support::plausibleProfile(groups, metres, seed);
  return dive;
}

inline Dive withoutProfile(Dive dive) {
  dive.hasProfile = false;
  dive.skippedBytes = "xyz";
  return dive;
}

// Three logbooks as a diver has them: the first; a copy of it with a
// longer place in one dive that ends inside a later dive; a later download
// that repeats some dives, holds the cut dive whole and ends inside a dive no
// other logbook holds.
struct ThreeLogbooks {
  static constexpr std::uint32_t kDay = 144436;  // 1995-06-15
  Dive a1 = withProfile(diveAt(kDay, 9, 14, "Riff"), 40, 18, 1);
  Dive a2 = withoutProfile(diveAt(kDay + 1, 10, 0, "Hafen"));
  Dive a3 = withProfile(diveAt(kDay + 2, 11, 30, "Wrack"), 60, 30, 3);
  Dive a3LongerPlace = [this] {
    Dive dive = a3;
    dive.placeDetail = "Nord";
    return dive;
  }();
  Dive b4 = withProfile(diveAt(kDay + 5, 8, 0, "Bucht"), 50, 12, 4);
  Dive c5 = withProfile(diveAt(kDay - 3, 15, 0, "Kanal"), 30, 9, 5);
  Dive c6 = withProfile(diveAt(kDay + 9, 7, 45, "Insel"), 45, 15, 6);
  // The start of a1, but deeper: another dive.
  Dive c7 = withProfile(diveAt(kDay, 9, 14, "Riff"), 40, 21, 1);

  // Each logbook's bytes, and the bytes of its whole dives alone, which its
  // own document holds.
  std::vector<std::string> logbooks;
  std::vector<std::string> wholeDives;

  ThreeLogbooks() {
    add({a1, a2, a3}, std::nullopt);
    add({a1, a2, a3LongerPlace}, b4);
    add({c5, a3, b4, c7}, c6);
  }

  void add(const std::vector<Dive>& whole, const std::optional<Dive>& cut) {
    LogbookBuilder builder;
    for (const Dive& dive : whole) {
      builder.add(dive);
    }
    wholeDives.push_back(builder.build());
    if (cut) {
      builder.add(*cut);
      const std::string bytes = builder.build();
      logbooks.push_back(bytes.substr(0, bytes.size() - 30));  // inside its samples
    } else {
      logbooks.push_back(wholeDives.back());
    }
  }

  std::vector<LogbookScan> scans() const {
    std::vector<LogbookScan> found;
    for (const std::string& bytes : logbooks) {
      found.push_back(scan(bytes));
    }
    return found;
  }
};

inline const char* const kLogbookNames[] = {"first", "cut", "later"};

}  // namespace kolvenbrisander::test_support
