#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combine/combine.hpp"
#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "logbook/sample_area.hpp"

namespace kolvenbrisander::combine {

namespace {

// Takes each sample group of the profile as the document writers do, writes
// nothing, and keeps what the list of dives shows of them: how many there
// were, the greatest depth, the stretches of each alarm and the workload
// marks; and, when asked, every sample.
struct SampleSummary {
  DiveSummary& dive;
  std::vector<DiveSample>* everySample = nullptr;
  unsigned alarmsBefore = 0;  // the alarm set of the sample before

  char* open(std::size_t& groups) {
    groups = std::numeric_limits<std::size_t>::max();
    return nullptr;
  }
  char* take(char* at, std::uint8_t first, std::uint8_t second, std::uint8_t workload) {
    const int depthCode = logbook::depthCode(first, second);
    dive.greatestDepthCode = std::max(dive.greatestDepthCode, depthCode);
    // The fixed first sample is sample 0.
    const std::uint32_t sample = ++dive.samples;
    const unsigned alarms = logbook::alarmSet(second);
    if (alarms != 0) {
      noteAlarms(sample, alarms);
    }
    alarmsBefore = alarms;
    if (const unsigned mark = logbook::workloadMark(workload); mark != 0) {
      dive.workloadMarks.push_back({sample, mark});
    }
    if (everySample != nullptr) {
      everySample->push_back({depthCode, alarms});
    }
    return at;
  }
  void close(char* /*end*/) {}

  // A sample's alarms: each that goes off here starts a stretch, each held
  // from the sample before makes its stretch one longer.
  void noteAlarms(std::uint32_t sample, unsigned alarms) {
    const unsigned starting = logbook::startingAlarms(alarms, alarmsBefore);
    for (std::size_t kind = 0; kind < kAlarmKinds; ++kind) {
      const unsigned bit = 1u << kind;
      if ((starting & bit) != 0) {
        dive.alarms[kind].push_back({sample, 1});
      } else if ((alarms & bit) != 0) {
        dive.alarms[kind].back().length += 1;
      }
    }
  }
};

void scanProfile(ReaderState& reader, DiveSummary& dive, std::vector<DiveSample>* everySample) {
  const int profileLength = logbook::readProfileLength(reader);
  dive.profile = logbook::profileFollows(profileLength);
  if (!dive.profile) {
    logbook::scanToNextDiveRecord(reader);
    return;
  }
  logbook::skipTissueBlock(reader);
  if (everySample != nullptr) {
    everySample->push_back({});  // the fixed first sample
  }
  SampleSummary summary{dive, everySample};
  logbook::readSampleArea(reader.logbook, profileLength, summary);
}

// The header's values of the dive just read, as the documents take them.
void keepHeaderValues(const DiveRecord& header, DiveSummary& dive) {
  dive.temperature = header.temperature;
  dive.endPressure = logbook::kTankStartPressureBar - header.pressureDrop;
  dive.altitude = header.altitude;
  dive.surfaceIntervalInfinite = header.surfaceIntervalInfinite;
  dive.surfaceInterval = static_cast<std::int16_t>(header.surfaceInterval);
}

void noteStart(const DiveRecord& record, DiveSummary& dive) {
  dive.dayNumber = record.dayNumber;
  dive.startMinutes = static_cast<std::int16_t>(record.hour * 60 + record.minute);
}

// A dive cut off by the end of the logbook at `end`: what of its header the
// reader had decoded by then.
void noteCutDive(ReaderState& reader, std::uint64_t end, DiveSummary& dive) {
  dive.cut = true;
  dive.recordEnd = end;
  dive.startKnown = reader.decoded >= logbook::DecodedFields::startTime;
  dive.placeKnown = reader.decoded >= logbook::DecodedFields::place;
  if (dive.startKnown) {
    noteStart(reader.dive, dive);
  }
  if (dive.placeKnown) {
    dive.place = std::move(reader.dive.place);
  }
}

// Reads the logbook front to back and notes each dive record, and every
// sample of the first dive where `firstDiveSamples` is given.
LogbookScan readLogbook(std::unique_ptr<platform::InputFile> file,
                        std::vector<DiveSample>* firstDiveSamples) {
  ReaderState reader;
  reader.logbook.open(std::move(file));

  LogbookScan scan;
  try {
    logbook::readFileHeader(reader);
  } catch (const logbook::LogbookEnded&) {
    scan.endedInDive = 0;
    return scan;
  }
  scan.diveCount = reader.diveCount;
  for (std::uint32_t number = 1; number <= scan.diveCount; ++number) {
    DiveSummary dive;
    dive.number = static_cast<std::uint16_t>(number);
    dive.recordStart = logbook::nextRecordStart(reader);
    try {
      logbook::readDiveHeader(reader);
      keepHeaderValues(reader.dive, dive);
      scanProfile(reader, dive, number == 1 ? firstDiveSamples : nullptr);
    } catch (const logbook::LogbookEnded& ended) {
      noteCutDive(reader, ended.offset, dive);
      scan.dives.push_back(std::move(dive));
      scan.endedInDive = static_cast<std::uint16_t>(number);
      break;
    }
    dive.recordEnd = reader.logbook.offset();
    noteStart(reader.dive, dive);
    dive.place = reader.dive.place;
    scan.dives.push_back(std::move(dive));
  }
  reader.logbook.close();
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
