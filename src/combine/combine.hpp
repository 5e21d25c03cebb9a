#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/logbook.hpp"
#include "logbook/sample_area.hpp"
#include "platform/files.hpp"

// Several logbooks as one: each logbook's dive records found with the
// logbook reader, the same dive in several logbooks found once, and a
// logbook assembled from the distinct dives' own records in the order of
// their start, which the ordinary run turns into the document of all dives.
namespace kolvenbrisander::combine {

// A stretch of one kind of alarm: from the sample where it goes off, for
// `length` samples in a row. Samples are counted from the dive's first, at
// 0 s, which the documents write at 0 m without marks: sample n lies n x 20 s
// into the dive.
struct AlarmStretch {
  std::uint32_t onset = 0;
  std::uint32_t length = 0;

  bool operator==(const AlarmStretch&) const = default;
};

// A workload mark (1, 2 or 4) at a sample, counted as for AlarmStretch.
struct WorkloadMark {
  std::uint32_t sample = 0;
  unsigned mark = 0;

  bool operator==(const WorkloadMark&) const = default;
};

// The seconds from one sample of a profile to the next.
using logbook::kSecondsPerSample;

// The kinds of alarm, in the order of their bits in a sample word: their
// names as the documents write them ("rbt", "ascent", "deco", "breath").
using logbook::kAlarmNames;
inline constexpr std::size_t kAlarmKinds = kAlarmNames.size();

// One dive record of a logbook, as the conversion reads it.
struct DiveSummary {
  std::uint16_t number = 0;  // in its logbook, from 1
  // Its bytes: from its first lead byte (the 0xA0 that closes a dive without
  // profile before it, when there is one) to one past the last byte the
  // conversion reads of it. A cut dive ends at the end of the logbook.
  std::uint64_t recordStart = 0;
  std::uint64_t recordEnd = 0;
  // A dive cut off by the end of the logbook: in no document of its
  // logbook. Its start is known when the logbook holds its time word, its
  // place when the logbook holds both place texts.
  bool cut = false;
  bool startKnown = true;
  bool placeKnown = true;
  std::uint32_t dayNumber = 0;
  std::int16_t startMinutes = 0;  // the time word: minutes after midnight, may pass the day
  std::string place;              // the logbook's bytes, as the documents take them
  bool profile = false;
  // Samples after the silent first group; the dive lasts
  // logbook::kSecondsPerSample per sample.
  std::uint32_t samples = 0;
  int greatestDepthCode = 0;  // of those samples; metres = code x logbook::kMetresPerDepthCode

  // The header's values as the documents write them, and the marks of the
  // samples; read for every dive, in the documents only for a whole dive
  // with profile.
  double temperature = 0;                // whole degrees Celsius
  double endPressure = 0;                // whole bar left in the tank
  double altitude = 0;                   // metres: 0, 900, 1750 or 2700
  bool surfaceIntervalInfinite = false;  // the logbook's "no dive before"
  std::int16_t surfaceInterval = 0;      // minutes, as the documents write them
  // For each kind of alarm its stretches, in the order of the samples.
  std::array<std::vector<AlarmStretch>, kAlarmKinds> alarms;
  std::vector<WorkloadMark> workloadMarks;

  // Minutes from 1 January 1600, 00:00: the start as a single number.
  std::int64_t startMinute() const {
    return static_cast<std::int64_t>(dayNumber) * 1440 + startMinutes;
  }
  std::uint32_t durationSeconds() const { return samples * logbook::kSecondsPerSample; }
};

struct LogbookScan {
  std::uint16_t diveCount = 0;  // as its header announces
  // Every dive read, in logbook order; a cut dive is the last.
  std::vector<DiveSummary> dives;
  // The logbook ends early: in the dive of this number, or 0 in its header.
  std::optional<std::uint16_t> endedInDive;
};

// Reads the logbook front to back, as the conversion does, and notes each
// dive record. Raises what reading the file raises (platform::SystemError,
// std::bad_alloc); an early end is a result, not a failure.
LogbookScan scanLogbook(std::unique_ptr<platform::InputFile> file);

// One sample of a dive's profile: its depth code (metres = code x
// logbook::kMetresPerDepthCode, written with one decimal) and its alarms, one
// bit per kind (logbook::alarmSet: rbt 1, ascent 2, deco 4, breath 8).
struct DiveSample {
  int depthCode = 0;
  unsigned alarms = 0;

  bool operator==(const DiveSample&) const = default;
};

// The samples of the first dive of the logbook, the fixed first sample at
// 0 m included, as the documents have them; empty when that dive has no
// profile or the logbook ends before its samples do. A listed dive's record
// (from recordStart to recordEnd of its logbook) after a file header that
// announces one dive (logbookHeader(1)) is such a logbook. Raises as
// scanLogbook.
std::vector<DiveSample> readSamples(std::unique_ptr<platform::InputFile> file);

// A copy of a dive: the dive at `dive` in the scan of logbook `logbook`.
struct DiveCopy {
  std::uint32_t logbook = 0;
  std::uint32_t dive = 0;
};

// One dive of all the logbooks: its whole copies (the same start to the
// minute, the same duration and greatest depth; for dives without profile the
// same start and place) and the cut copies that share its start.
struct ListedDive {
  // Whole copies, in the order of the logbooks and in each of its dives.
  std::vector<DiveCopy> copies;
  // Copies cut off by an early end with the same start. A dive whole in no
  // logbook has only these: one row for each start. A dive cut before its
  // start is in no row.
  std::vector<DiveCopy> cutCopies;
  // The copy whose record is written: of the whole copies the one with the
  // longest place, the first of those; a cut dive's first copy.
  DiveCopy chosen;
  std::int64_t startMinute = 0;
  // Its number in the document of all dives, from 1; 0 when it is in none
  // (no profile, or whole in no logbook).
  std::uint32_t documentNumber = 0;
};

// The dives of the scanned logbooks (in the order given), each distinct dive
// once, in the order of their start; dives of the same start in the order in
// which they first appear. A cut dive whose start its logbook does not hold
// is left out.
std::vector<ListedDive> listDives(std::span<const LogbookScan> logbooks);

// A span of one logbook's bytes.
struct LogbookPiece {
  std::uint32_t logbook = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The logbook of all dives: a file header announcing them, then each listed
// dive's chosen record, whole, in the order of the document's numbers. Every
// record starts with both lead bytes, as it follows a dive with profile.
struct CombinedLogbook {
  logbook::FileHeader header{};
  std::vector<LogbookPiece> pieces;
  std::uint32_t diveCount = 0;
  std::uint64_t size = 0;  // the header and every piece
};

// The most dives a logbook header can announce.
inline constexpr std::uint32_t kMostDives = 0xFFFF;

// A logbook's file header that announces `diveCount` dives, at most kMostDives.
logbook::FileHeader logbookHeader(std::uint32_t diveCount);

// Empty when no listed dive has a number in the document of all dives, or
// when more of them than a logbook can hold (kMostDives) do.
std::optional<CombinedLogbook> planCombinedLogbook(std::span<const LogbookScan> logbooks,
                                                   std::span<const ListedDive> dives);

// The combined logbook's bytes, from the bytes of the logbooks scanned.
std::string assembleLogbook(const CombinedLogbook& plan,
                            std::span<const std::string_view> logbookBytes);

// The name under which the combined logbook is converted, as if typed: its
// document is dives-all.udc or dives-all.uddf, and the UDCF document's dive
// comments say "contained in dives-all.log".
inline constexpr std::string_view kCombinedLogbookName = "dives-all.log";

// The dive's start, "YYYY-MM-DDTHH:MM", the same moment as the UDDF
// document's datetime.
std::string startText(const DiveSummary& dive);

// The greatest depth in metres as the documents write it ("10.0").
std::string depthText(int depthCode);

// A depth in metres, the number the documents write for it (one decimal).
double depthMetres(int depthCode);

// The place as the documents show it, once read: the UDDF document's site
// name, UTF-8.
std::string placeText(std::string_view placeBytes);

}  // namespace kolvenbrisander::combine
