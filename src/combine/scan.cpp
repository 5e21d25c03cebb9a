#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "combine/combine.hpp"
#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "platform/platform.hpp"
#include "udcf/sample_groups.hpp"
#include "udcf/udcf.hpp"
#include "uddf/waypoints.hpp"

namespace kolvenbrisander::combine {

namespace {

// The scan runs the reader's own steps, which also speak to the console;
// here nobody listens, and no file is written.
class SilentConsole final : public platform::Console {
 public:
  void clearScreen() override {}
  void write(std::string_view) override {}
  std::string readLine() override { return {}; }
  void writeReport(std::string_view) noexcept override {}
  void writeDiagnostic(std::string_view) noexcept override {}
};

class NoFiles final : public platform::FileSystem {
 public:
  std::unique_ptr<platform::InputFile> openForReading(const std::string& path) override {
    throw platform::SystemError(platform::Operation::open, path, kNoSuchFile, "not for a scan");
  }
  std::optional<platform::FileIdentity> identify(const std::string&) override {
    return std::nullopt;
  }
  std::optional<platform::FileIdentity> standardInputIdentity() override { return std::nullopt; }
  std::unique_ptr<platform::OutputFile> create(const std::string& path) override {
    throw platform::SystemError(platform::Operation::create, path, kNoSuchFile, "not for a scan");
  }

 private:
  static constexpr int kNoSuchFile = 2;
};

class NoClock final : public platform::Clock {
 public:
  platform::LocalDateTime now() override { return {}; }
};

// Takes each sample group of the profile as the UDDF writer does, and keeps
// only how many there were and the greatest depth.
struct SampleCounter {
  static constexpr std::size_t kLineCopy = 1;
  std::uint32_t samples = 0;
  int greatestDepthCode = 0;

  char* write(char* out, std::uint8_t first, std::uint8_t second, std::uint8_t /*workload*/) {
    greatestDepthCode = std::max(greatestDepthCode, uddf::waypoints::depthCode(first, second));
    ++samples;
    return out;
  }
};

// What the dive header's decoding has not reached when the logbook ends:
// a time word gives an hour between -546 and 546, the altitude flags one of
// four altitudes.
constexpr std::int16_t kHourUnread = std::numeric_limits<std::int16_t>::min();
constexpr double kAltitudeUnread = -1;

void scanProfile(ConversionState& state, DiveSummary& dive) {
  const int profileLength = state.logbook.readSignedWord();
  dive.profile = profileLength > 0;
  if (!dive.profile) {
    udcf::skipDiveWithoutProfile(state);
    return;
  }
  state.logbook.skip(logbook::kTissueBlockSize);
  SampleCounter counter;
  // Nothing is written: the counter adds no text to the document's room.
  udcf::convertSampleArea(state.logbook, state.document, profileLength, counter);
  dive.samples = counter.samples;
  dive.greatestDepthCode = counter.greatestDepthCode;
}

}  // namespace

LogbookScan scanLogbook(std::unique_ptr<platform::InputFile> file) {
  SilentConsole console;
  NoFiles files;
  NoClock clock;
  platform::Platform services{console, files, clock};
  ConversionState state(services, udcf::kDocumentKind);
  state.document.reserve();
  state.logbook.open(std::move(file));

  LogbookScan scan;
  try {
    logbook::readLogbookHeader(state);
  } catch (const logbook::LogbookEnded&) {
    scan.endedInDive = 0;
    return scan;
  }
  scan.diveCount = state.diveCount;
  for (std::uint32_t number = 1; number <= scan.diveCount; ++number) {
    DiveSummary dive;
    dive.number = static_cast<std::uint16_t>(number);
    // After a dive without profile its closing 0xA0 is this record's first lead byte.
    dive.recordStart = state.logbook.offset() - (state.leadBytePending ? 0 : 1);
    state.dive.hour = kHourUnread;
    state.dive.altitude = kAltitudeUnread;
    try {
      logbook::readDiveHeader(state);
      scanProfile(state, dive);
    } catch (const logbook::LogbookEnded& ended) {
      dive.cut = true;
      dive.recordEnd = ended.offset;
      dive.startKnown = state.dive.hour != kHourUnread;
      dive.placeKnown = state.dive.altitude != kAltitudeUnread;
      if (dive.startKnown) {
        dive.dayNumber = state.dive.dayNumber;
        dive.startMinutes = static_cast<std::int16_t>(state.dive.hour * 60 + state.dive.minute);
      }
      if (dive.placeKnown) {
        dive.place = std::move(state.dive.place);
      }
      scan.dives.push_back(std::move(dive));
      scan.endedInDive = static_cast<std::uint16_t>(number);
      break;
    }
    dive.recordEnd = state.logbook.offset();
    dive.dayNumber = state.dive.dayNumber;
    dive.startMinutes = static_cast<std::int16_t>(state.dive.hour * 60 + state.dive.minute);
    dive.place = state.dive.place;
    scan.dives.push_back(std::move(dive));
  }
  state.logbook.close();
  return scan;
}

}  // namespace kolvenbrisander::combine
