#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combine/combine.hpp"
#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "platform/platform.hpp"
#include "udcf/sample_groups.hpp"
#include "udcf/sample_lines.hpp"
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
// what the list of dives shows of them: how many there were, the greatest
// depth, the stretches of each alarm and the workload marks; and, when asked,
// every sample.
struct SampleSummary {
  static constexpr std::size_t kLineCopy = 1;
  DiveSummary& dive;
  std::vector<DiveSample>* everySample = nullptr;
  unsigned alarmsBefore = 0;  // the alarm set of the sample before

  char* write(char* out, std::uint8_t first, std::uint8_t second, std::uint8_t workload) {
    const int depthCode = uddf::waypoints::depthCode(first, second);
    dive.greatestDepthCode = std::max(dive.greatestDepthCode, depthCode);
    // The fixed first sample is sample 0.
    const std::uint32_t sample = ++dive.samples;
    const unsigned alarms = uddf::waypoints::alarmSet(second);
    for (std::size_t kind = 0; kind < kAlarmKinds; ++kind) {
      const unsigned bit = 1u << kind;
      if ((alarms & bit) == 0) {
        continue;
      }
      if ((alarmsBefore & bit) != 0) {
        dive.alarms[kind].back().length += 1;
      } else {
        dive.alarms[kind].push_back({sample, 1});
      }
    }
    alarmsBefore = alarms;
    if (const unsigned mark = udcf::sample_lines::workloadMark(workload); mark != 0) {
      dive.workloadMarks.push_back({sample, mark});
    }
    if (everySample != nullptr) {
      everySample->push_back({depthCode, alarms});
    }
    return out;
  }
};

// What the dive header's decoding has not reached when the logbook ends:
// a time word gives an hour between -546 and 546, the altitude flags one of
// four altitudes.
constexpr std::int16_t kHourUnread = std::numeric_limits<std::int16_t>::min();
constexpr double kAltitudeUnread = -1;

void scanProfile(ConversionState& state, DiveSummary& dive, std::vector<DiveSample>* everySample) {
  const int profileLength = state.logbook.readSignedWord();
  dive.profile = profileLength > 0;
  if (!dive.profile) {
    udcf::skipDiveWithoutProfile(state);
    return;
  }
  state.logbook.skip(logbook::kTissueBlockSize);
  if (everySample != nullptr) {
    everySample->push_back({});  // the fixed first sample
  }
  SampleSummary summary{dive, everySample};
  // Nothing is written: the summary adds no text to the document's room.
  udcf::convertSampleArea(state.logbook, state.document, profileLength, summary);
}

// The header's values of the dive just read, as the documents take them.
void keepHeaderValues(const DiveRecord& header, DiveSummary& dive) {
  dive.temperature = header.temperature;
  dive.endPressure = kTankStartPressureBar - header.pressureDrop;
  dive.altitude = header.altitude;
  dive.surfaceIntervalInfinite = header.surfaceIntervalInfinite;
  dive.surfaceInterval = static_cast<std::int16_t>(header.surfaceInterval);
}

// Reads the logbook front to back and notes each dive record, and every
// sample of the first dive where `firstDiveSamples` is given.
LogbookScan readLogbook(std::unique_ptr<platform::InputFile> file,
                        std::vector<DiveSample>* firstDiveSamples) {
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
      keepHeaderValues(state.dive, dive);
      scanProfile(state, dive, number == 1 ? firstDiveSamples : nullptr);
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

}  // namespace

LogbookScan scanLogbook(std::unique_ptr<platform::InputFile> file) {
  return readLogbook(std::move(file), nullptr);
}

std::vector<DiveSample> readSamples(std::unique_ptr<platform::InputFile> file) {
  std::vector<DiveSample> samples;
  const LogbookScan read = readLogbook(std::move(file), &samples);
  if (read.dives.empty() || read.dives.front().cut) {
    samples.clear();
  }
  return samples;
}

}  // namespace kolvenbrisander::combine
