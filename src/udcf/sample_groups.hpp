#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "logbook/byte_reader.hpp"
#include "logbook/logbook.hpp"
#include "udcf/document_writer.hpp"

// The loop over a profile's sample area, shared by the UDCF and the UDDF
// writer: it reads each sample group as it comes and has a line writer turn
// it into the document's text, copying into the writer's room whole batches
// of groups that lie in the reader's block.
namespace kolvenbrisander::udcf {

using logbook::kLongGroupPeriod;
using logbook::kLongGroupSize;
using logbook::kShortGroupSize;
using logbook::kTissueBlockSize;

inline int groupSizeAt(int sampleByteCount) {
  return sampleByteCount % kLongGroupPeriod == 0 ? kLongGroupSize : kShortGroupSize;
}

// A line writer has
//   static constexpr std::size_t kLineCopy: the most one line may copy, at most
//   DocumentWriter::kRoomSize; char* write(char* out, first, second, workload): writes the line of
//   one
//     sample word and workload byte (0 for a short group) at out and returns its end.
//
// The sample groups of one profile after the first, which is never written.
template <class LineWriter>
class SampleGroups {
 public:
  SampleGroups(int sampleArea, int sampleByteCount, LineWriter& writer)
      : sampleArea_(sampleArea), sampleByteCount_(sampleByteCount), writer_(writer) {}

  bool remain() const { return sampleArea_ > sampleByteCount_; }
  int nextSize() const { return groupSizeAt(sampleByteCount_); }

  // Converts the groups that lie whole in `bytes`, as many as the writer's
  // room holds lines for; returns the bytes they took.
  std::size_t convertBuffered(std::span<const std::uint8_t> bytes, DocumentWriter& out) {
    const std::span<char> room = out.room();
    Batch batch{bytes, room.data(), room.size() / LineWriter::kLineCopy};
    // One group at a time up to the start of a period, then whole periods of
    // seven bytes (a long group and two short ones) without asking the size
    // of each group, then one at a time the groups that remain.
    while (sampleByteCount_ % kLongGroupPeriod != 0 && convertOne(batch)) {
    }
    if (sampleByteCount_ % kLongGroupPeriod == 0) {
      convertPeriods(batch);
    }
    while (convertOne(batch)) {
    }
    out.added(static_cast<std::size_t>(batch.line - room.data()));
    return batch.taken;
  }

  // Converts the next group through readByte, for a group that runs past the
  // reader's block: that refills the block, or ends the run at the first
  // missing byte just as reading every byte so would.
  void convertRead(logbook::ByteReader& in, DocumentWriter& out) {
    const bool longGroup = nextSize() == kLongGroupSize;
    const std::uint8_t first = in.readByte();
    const std::uint8_t second = in.readByte();
    const std::uint8_t workload = longGroup ? in.readByte() : 0;
    char* const line = out.room().data();
    out.added(static_cast<std::size_t>(writer_.write(line, first, second, workload) - line));
    sampleByteCount_ += longGroup ? kLongGroupSize : kShortGroupSize;
  }

 private:
  // The bytes and the room of one convertBuffered call.
  struct Batch {
    std::span<const std::uint8_t> bytes;
    char* line;
    std::size_t lines;  // lines the room still holds
    std::size_t taken = 0;
  };

  // Converts the next group if it remains, lies whole in the batch's bytes
  // and its line fits in the room.
  bool convertOne(Batch& batch) {
    const int size = nextSize();
    if (batch.lines == 0 || !remain() ||
        batch.bytes.size() - batch.taken < static_cast<std::size_t>(size)) {
      return false;
    }
    const std::uint8_t* group = batch.bytes.data() + batch.taken;
    const std::uint8_t workload = size == kLongGroupSize ? group[2] : 0;
    batch.line = writer_.write(batch.line, group[0], group[1], workload);
    batch.taken += static_cast<std::size_t>(size);
    batch.lines -= 1;
    sampleByteCount_ += size;
    return true;
  }

  // Converts whole periods from a period's start, as many as the area, the
  // bytes and the room hold.
  void convertPeriods(Batch& batch) {
    const std::size_t periods = std::min(
        {wholePeriods(), (batch.bytes.size() - batch.taken) / kLongGroupPeriod, batch.lines / 3});
    const std::uint8_t* group = batch.bytes.data() + batch.taken;
    char* line = batch.line;
    for (std::size_t period = 0; period < periods; ++period, group += kLongGroupPeriod) {
      line = writer_.write(line, group[0], group[1], group[2]);
      line = writer_.write(line, group[3], group[4], 0);
      line = writer_.write(line, group[5], group[6], 0);
    }
    batch.line = line;
    batch.taken += periods * kLongGroupPeriod;
    batch.lines -= periods * 3;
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
  LineWriter& writer_;
};

// Converts the sample area of a profile of the given length: the first group,
// a long one, is read and not written; every later group gives one line.
template <class LineWriter>
void convertSampleArea(logbook::ByteReader& in, DocumentWriter& out, int profileLength,
                       LineWriter& writer) {
  const int sampleArea = profileLength - kTissueBlockSize;
  if (sampleArea <= 0) {
    return;
  }
  in.skip(kLongGroupSize);
  SampleGroups<LineWriter> groups(sampleArea, kLongGroupSize, writer);
  while (groups.remain()) {
    in.consume(groups.convertBuffered(in.buffered(), out));
    if (groups.remain() && in.buffered().size() < static_cast<std::size_t>(groups.nextSize())) {
      groups.convertRead(in, out);
    }
  }
}

}  // namespace kolvenbrisander::udcf
