#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "logbook/byte_reader.hpp"
#include "logbook/logbook.hpp"

// The sample area of a profile and what its bytes mean: the groups, the
// sample word's depth code and alarm bits, the workload byte, and the loop
// that reads the groups one after another for a sink that turns each into
// the document's text (or only notes what it needs).
namespace kolvenbrisander::logbook {

// A sample follows the one before after this many seconds.
inline constexpr int kSecondsPerSample = 20;

// The 10-bit depth code of a sample word: bits 9 to 2 in the first byte,
// bits 1 and 0 in the top of the second.
inline constexpr int kDepthCodes = 1024;
constexpr int depthCode(std::uint8_t first, std::uint8_t second) {
  return first << 2 | second >> 6;
}
inline constexpr double kMetresPerDepthCode = 0.15625;

// The alarm bits of a sample word's second byte (bits 1 to 4), each on its
// own, and their names in the documents, in the order they are written.
inline constexpr std::uint8_t kAlarmBits = 0x1E;
inline constexpr std::array<std::string_view, 4> kAlarmNames = {"rbt", "ascent", "deco", "breath"};
inline constexpr int kAlarmSets = 1 << kAlarmNames.size();

// The alarms of a sample word as a set, bit i for kAlarmNames[i]: rbt 1,
// ascent 2, deco 4, breath 8.
constexpr unsigned alarmSet(std::uint8_t second) { return (second & kAlarmBits) >> 1; }

// The alarms of a sample's set that go off there: those the sample before
// did not carry. An alarm held over consecutive samples goes off once, at the
// first of them.
constexpr unsigned startingAlarms(unsigned alarms, unsigned alarmsBefore) {
  return alarms & ~alarmsBefore;
}

// The bits of a workload byte that count (0 to 2); the lowest set one alone
// gives the mark 1, 2 or 4, none set no mark (0).
inline constexpr std::uint8_t kWorkloadBits = 0x07;
inline constexpr int kWorkloadSets = kWorkloadBits + 1;
constexpr unsigned workloadMark(std::uint8_t workload) {
  const unsigned bits = workload & kWorkloadBits;
  return bits & (0u - bits);
}

constexpr int groupSizeAt(int sampleByteCount) {
  return sampleByteCount % kLongGroupPeriod == 0 ? kLongGroupSize : kShortGroupSize;
}

// A sink takes the sample groups of one profile after the first, which
// gives no sample:
//   char* open(std::size_t& groups): where the text of the next groups goes,
//     and in `groups` how many it takes there at most (at least one);
//   char* take(char* at, first, second, workload): one sample word and
//     workload byte (0 for a short group), its text written at `at`; returns
//     where the next group's text goes;
//   void close(char* end): the text up to `end` is written.
//
// The groups after the first, read whole batches at a time from the bytes
// that lie in the reader's block.
template <class Sink>
class SampleGroups {
 public:
  SampleGroups(int sampleArea, int sampleByteCount, Sink& sink)
      : sampleArea_(sampleArea), sampleByteCount_(sampleByteCount), sink_(sink) {}

  bool remain() const { return sampleArea_ > sampleByteCount_; }
  int nextSize() const { return groupSizeAt(sampleByteCount_); }

  // Takes the groups that lie whole in `bytes`, as many as the sink takes
  // at once; returns the bytes they took.
  std::size_t takeBuffered(std::span<const std::uint8_t> bytes) {
    std::size_t groups = 0;
    char* const start = sink_.open(groups);
    Batch batch{bytes, start, groups};
    // One group at a time up to the start of a period, then whole periods of
    // seven bytes (a long group and two short ones) without asking the size
    // of each group, then one at a time the groups that remain.
    while (sampleByteCount_ % kLongGroupPeriod != 0 && takeOne(batch)) {
    }
    if (sampleByteCount_ % kLongGroupPeriod == 0) {
      takePeriods(batch);
    }
    while (takeOne(batch)) {
    }
    sink_.close(batch.line);
    return batch.taken;
  }

  // Takes the next group through readByte, for a group that runs past the
  // reader's block: that refills the block, or ends the run at the first
  // missing byte just as reading every byte so would.
  void takeRead(ByteReader& in) {
    const bool longGroup = nextSize() == kLongGroupSize;
    const std::uint8_t first = in.readByte();
    const std::uint8_t second = in.readByte();
    const std::uint8_t workload = longGroup ? in.readByte() : 0;
    std::size_t groups = 0;
    char* const line = sink_.open(groups);
    sink_.close(sink_.take(line, first, second, workload));
    sampleByteCount_ += longGroup ? kLongGroupSize : kShortGroupSize;
  }

 private:
  // The bytes and the sink's room of one takeBuffered call.
  struct Batch {
    std::span<const std::uint8_t> bytes;
    char* line;
    std::size_t groups;  // groups the sink still takes
    std::size_t taken = 0;
  };

  // Takes the next group if it remains, lies whole in the batch's bytes and
  // the sink still takes one.
  bool takeOne(Batch& batch) {
    const int size = nextSize();
    if (batch.groups == 0 || !remain() ||
        batch.bytes.size() - batch.taken < static_cast<std::size_t>(size)) {
      return false;
    }
    const std::uint8_t* group = batch.bytes.data() + batch.taken;
    const std::uint8_t workload = size == kLongGroupSize ? group[2] : 0;
    batch.line = sink_.take(batch.line, group[0], group[1], workload);
    batch.taken += static_cast<std::size_t>(size);
    batch.groups -= 1;
    sampleByteCount_ += size;
    return true;
  }

  // Takes whole periods from a period's start, as many as the area, the
  // bytes and the sink hold.
  void takePeriods(Batch& batch) {
    const std::size_t periods = std::min(
        {wholePeriods(), (batch.bytes.size() - batch.taken) / kLongGroupPeriod, batch.groups / 3});
    const std::uint8_t* group = batch.bytes.data() + batch.taken;
    char* line = batch.line;
    for (std::size_t period = 0; period < periods; ++period, group += kLongGroupPeriod) {
      line = sink_.take(line, group[0], group[1], group[2]);
      line = sink_.take(line, group[3], group[4], 0);
      line = sink_.take(line, group[5], group[6], 0);
    }
    batch.line = line;
    batch.taken += periods * kLongGroupPeriod;
    batch.groups -= periods * 3;
    sampleByteCount_ += static_cast<int>(periods * kLongGroupPeriod);
  }

  // The periods from here on whose three groups all begin inside the sample
  // area, so that all three are read; sampleByteCount_ begins a period.
  std::size_t wholePeriods() const {
    const int lastGroup =
        kLongGroupPeriod - kShortGroupSize;  // where a period's third group begins
    const int span = sampleArea_ - 1 - lastGroup - sampleByteCount_;
    return span < 0 ? 0 : static_cast<std::size_t>(span / kLongGroupPeriod + 1);
  }

  int sampleArea_;
  int sampleByteCount_;
  Sink& sink_;
};

// Reads the sample area of a profile of the given length, after its tissue
// block: the first group, a long one, is read and gives no sample; every
// later group goes to the sink. A further group is read while fewer bytes
// than the length minus the tissue block have been, so the last one is read
// whole even where it runs past that.
template <class Sink>
void readSampleArea(ByteReader& in, int profileLength, Sink& sink) {
  const int sampleArea = profileLength - kTissueBlockSize;
  if (sampleArea <= 0) {
    return;
  }
  in.skip(kLongGroupSize);
  SampleGroups<Sink> groups(sampleArea, kLongGroupSize, sink);
  while (groups.remain()) {
    in.consume(groups.takeBuffered(in.buffered()));
    if (groups.remain() && in.buffered().size() < static_cast<std::size_t>(groups.nextSize())) {
      groups.takeRead(in);
    }
  }
}

}  // namespace kolvenbrisander::logbook
