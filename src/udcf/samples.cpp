#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"
#include "udcf/sample_lines.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

namespace {

using logbook::kLongGroupPeriod;
using logbook::kLongGroupSize;
using logbook::kShortGroupSize;
using logbook::kTissueBlockSize;

constexpr std::uint8_t kResyncMarker = 0xA0;

int groupSizeAt(int sampleByteCount) {
  return sampleByteCount % kLongGroupPeriod == 0 ? kLongGroupSize : kShortGroupSize;
}

// The sample groups of one profile after the first, which is never written.
class SampleGroups {
 public:
  SampleGroups(int sampleArea, int sampleByteCount)
      : sampleArea_(sampleArea), sampleByteCount_(sampleByteCount) {}

  bool remain() const { return sampleArea_ > sampleByteCount_; }
  int nextSize() const { return groupSizeAt(sampleByteCount_); }

  // Converts the groups that lie whole in `bytes`, as many as the writer's
  // room holds lines for; returns the bytes they took.
  std::size_t convertBuffered(std::span<const std::uint8_t> bytes, DocumentWriter& out) {
    const std::span<char> room = out.room();
    char* line = room.data();
    const std::size_t lines = room.size() / sample_lines::kLineCopy;
    std::size_t taken = 0;
    for (std::size_t written = 0; written < lines && remain(); ++written) {
      const int size = nextSize();
      if (bytes.size() - taken < static_cast<std::size_t>(size)) {
        break;
      }
      const std::uint8_t workload = size == kLongGroupSize ? bytes[taken + 2] : 0;
      line = sample_lines::writeLine(line, bytes[taken], bytes[taken + 1], workload);
      taken += static_cast<std::size_t>(size);
      sampleByteCount_ += size;
    }
    out.added(static_cast<std::size_t>(line - room.data()));
    return taken;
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
    out.added(static_cast<std::size_t>(sample_lines::writeLine(line, first, second, workload) - line));
    sampleByteCount_ += longGroup ? kLongGroupSize : kShortGroupSize;
  }

 private:
  int sampleArea_;
  int sampleByteCount_;
};

void convertSamples(ConversionState& state, int profileLength) {
  DocumentWriter& out = state.udcf;
  logbook::ByteReader& in = state.logbook;
  out.appendLine("    <deltamode/>");
  out.appendLine("    <samples>");
  out.appendLine("      <delta>20.0</delta>");
  out.appendLine("      <switch>air</switch>");
  // Stands in for the first group, which is read but never written.
  out.appendLine("      <d> 0.0</d>");

  const int sampleArea = profileLength - kTissueBlockSize;
  state.firstSample = true;
  if (sampleArea > 0) {
    in.skip(kLongGroupSize);  // the first group, a long one, is not written
    state.firstSample = false;
    SampleGroups groups(sampleArea, kLongGroupSize);
    while (groups.remain()) {
      in.consume(groups.convertBuffered(in.buffered(), out));
      if (groups.remain() && in.buffered().size() < static_cast<std::size_t>(groups.nextSize())) {
        groups.convertRead(in, out);
      }
    }
  }

  out.appendLine("    </samples>");
  out.appendLine("  </dive>");
}

}  // namespace

void convertProfile(ConversionState& state) {
  const int profileLength = state.logbook.readSignedWord();
  platform::Console& console = state.platform.console;

  if (profileLength > 0) {
    console.write(std::string(state.say(" Schreiben des ", " writing ")) +
                  formatInteger(state.diveNumber, 4) +
                  std::string(state.say(". TG-Profils . . .\n", ". dive profile . . .\n")));
    writeDiveElement(state);
    convertProgramBlock(state);
    convertSamples(state, profileLength);
    return;
  }

  console.write(state.say(" keine Profildaten vorhanden !\n", " no dive profile data !\n"));
  // The next 0xA0 is taken for the first lead byte of the next dive record.
  while (state.logbook.readByte() != kResyncMarker) {
  }
  state.leadBytePending = false;
}

}  // namespace kolvenbrisander::udcf
