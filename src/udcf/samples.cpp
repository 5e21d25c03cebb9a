#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

namespace {

using logbook::kLongGroupPeriod;
using logbook::kLongGroupSize;
using logbook::kShortGroupSize;
using logbook::kTissueBlockSize;

constexpr std::uint8_t kResyncMarker = 0xA0;
constexpr double kMetresPerDepthStep = 0.15625;
constexpr int kDepthCodes = 1024;
constexpr int kAlarmCombinations = 16;
constexpr int kWorkloadCombinations = 8;

// A piece of a sample line in a slot of fixed size: the whole slot is copied
// with one fixed-size copy, and only the first `size` bytes count.
template <std::size_t Capacity>
struct TextSlot {
  std::array<char, Capacity> bytes{};
  std::size_t size = 0;

  void assign(std::string_view text) { size = text.copy(bytes.data(), bytes.size()); }
};

// "      <d>", the widest depth text "159.8" and "</d>" take 18 bytes.
using DepthSlot = TextSlot<32>;
// All four alarms, a workload mark and the line end take 95 bytes.
using MarksSlot = TextSlot<96>;

// The bytes one sample line may copy into the writer's room.
constexpr std::size_t kSampleLineCopy = sizeof(DepthSlot::bytes) + sizeof(MarksSlot::bytes);
static_assert(kSampleLineCopy <= DocumentWriter::kRoomSize);

// Every sample line is one of 1024 depth texts followed by one of 16 x 8
// endings: the alarm set, the workload mark and the line end. The pieces are
// rendered once, through formatReal, so the inner loop only copies text.
struct SampleTexts {
  std::array<DepthSlot, kDepthCodes> depth;
  std::array<MarksSlot, kAlarmCombinations * kWorkloadCombinations> marks;
};

// The slot in SampleTexts::marks for the alarm bits of a sample word's second
// byte and for a workload byte.
std::size_t marksIndex(std::uint8_t second, std::uint8_t workload) {
  return static_cast<std::size_t>((second >> 1) & 0x0F) * kWorkloadCombinations + (workload & 0x07);
}

SampleTexts buildSampleTexts() {
  SampleTexts texts;
  for (int code = 0; code < kDepthCodes; ++code) {
    texts.depth[code].assign("      <d>" + formatReal(code * kMetresPerDepthStep, 4, 1) + "</d>");
  }
  // Index bit 0 is the sample word's bit 1, and so on: rbt, ascent, deco, breath.
  constexpr std::array<std::string_view, 4> alarmNames = {
      "<alarm>rbt</alarm>", "<alarm>ascent</alarm>", "<alarm>deco</alarm>",
      "<alarm>breath</alarm>"};
  std::array<std::string, kAlarmCombinations> alarms;
  for (int set = 0; set < kAlarmCombinations; ++set) {
    for (int bit = 0; bit < 4; ++bit) {
      if (set & (1 << bit)) {
        alarms[set] += alarmNames[bit];
      }
    }
  }
  // The lowest of the three workload bits alone counts.
  std::array<std::string_view, kWorkloadCombinations> workload;
  for (int bits = 0; bits < kWorkloadCombinations; ++bits) {
    if (bits & 0x01) {
      workload[bits] = "<work>1</work>";
    } else if (bits & 0x02) {
      workload[bits] = "<work>2</work>";
    } else if (bits & 0x04) {
      workload[bits] = "<work>4</work>";
    }
  }
  for (int set = 0; set < kAlarmCombinations; ++set) {
    for (int bits = 0; bits < kWorkloadCombinations; ++bits) {
      const auto second = static_cast<std::uint8_t>(set << 1);
      const auto byte = static_cast<std::uint8_t>(bits);
      texts.marks[marksIndex(second, byte)].assign(alarms[set] + std::string(workload[bits]) +
                                                   std::string(kLineEnd));
    }
  }
  return texts;
}

const SampleTexts& sampleTexts() {
  static const SampleTexts texts = buildSampleTexts();
  return texts;
}

// Copies the line of one sample word and workload byte to `line`, which must
// have kSampleLineCopy bytes of room; returns the end of the line.
char* writeSampleLine(char* line, const SampleTexts& texts, std::uint8_t first, std::uint8_t second,
                      std::uint8_t workload) {
  const unsigned depthCode = static_cast<unsigned>(first) << 2 | second >> 6;
  const DepthSlot& depth = texts.depth[depthCode];
  const MarksSlot& marks = texts.marks[marksIndex(second, workload)];
  std::memcpy(line, depth.bytes.data(), depth.bytes.size());
  line += depth.size;
  std::memcpy(line, marks.bytes.data(), marks.bytes.size());
  return line + marks.size;
}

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
  std::size_t convertBuffered(std::span<const std::uint8_t> bytes, DocumentWriter& out,
                              const SampleTexts& texts) {
    const std::span<char> room = out.room();
    char* line = room.data();
    const std::size_t lines = room.size() / kSampleLineCopy;
    std::size_t taken = 0;
    for (std::size_t written = 0; written < lines && remain(); ++written) {
      const int size = nextSize();
      if (bytes.size() - taken < static_cast<std::size_t>(size)) {
        break;
      }
      const std::uint8_t workload = size == kLongGroupSize ? bytes[taken + 2] : 0;
      line = writeSampleLine(line, texts, bytes[taken], bytes[taken + 1], workload);
      taken += static_cast<std::size_t>(size);
      sampleByteCount_ += size;
    }
    out.added(static_cast<std::size_t>(line - room.data()));
    return taken;
  }

  // Converts the next group through readByte, for a group that runs past the
  // reader's block: that refills the block, or ends the run at the first
  // missing byte just as reading every byte so would.
  void convertRead(logbook::ByteReader& in, DocumentWriter& out, const SampleTexts& texts) {
    const bool longGroup = nextSize() == kLongGroupSize;
    const std::uint8_t first = in.readByte();
    const std::uint8_t second = in.readByte();
    const std::uint8_t workload = longGroup ? in.readByte() : 0;
    char* const line = out.room().data();
    out.added(static_cast<std::size_t>(writeSampleLine(line, texts, first, second, workload) - line));
    sampleByteCount_ += longGroup ? kLongGroupSize : kShortGroupSize;
  }

 private:
  int sampleArea_;
  int sampleByteCount_;
};

void convertSamples(ConversionState& state, int profileLength) {
  DocumentWriter& out = state.udcf;
  logbook::ByteReader& in = state.logbook;
  const SampleTexts& texts = sampleTexts();
  out.appendLine("    <deltamode/>");
  out.appendLine("    <samples>");
  out.appendLine("      <delta>20.0</delta>");
  out.appendLine("      <switch>air</switch>");
  // Stands in for the first group, which is read but never written.
  out.appendLine("      <d> 0.0</d>");

  const int sampleArea = profileLength - kTissueBlockSize;
  if (sampleArea > 0) {
    in.skip(kLongGroupSize);  // the first group, a long one, is not written
    SampleGroups groups(sampleArea, kLongGroupSize);
    while (groups.remain()) {
      in.consume(groups.convertBuffered(in.buffered(), out, texts));
      if (groups.remain() && in.buffered().size() < static_cast<std::size_t>(groups.nextSize())) {
        groups.convertRead(in, out, texts);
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
    console.write(
        texts::fillIn(state.say(texts::kWritingProfile), {formatInteger(state.diveNumber, 4)}));
    writeDiveElement(state);
    convertProgramBlock(state);
    convertSamples(state, profileLength);
    return;
  }

  console.write(state.say(texts::kNoProfile));
  // The next 0xA0 is taken for the first lead byte of the next dive record.
  while (state.logbook.readByte() != kResyncMarker) {
  }
  state.leadBytePending = false;
}

}  // namespace kolvenbrisander::udcf
