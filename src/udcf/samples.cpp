#include <array>
#include <cstdint>
#include <string>

#include "driver/conversion_state.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

namespace {

constexpr int kTissueBlockSize = 19;
constexpr int kLongGroupPeriod = 7;  // one long and two short groups every seven bytes
constexpr int kLongGroupSize = 3;
constexpr int kShortGroupSize = 2;
constexpr std::uint8_t kResyncMarker = 0xA0;
constexpr double kMetresPerDepthStep = 0.15625;
constexpr int kDepthCodes = 1024;
constexpr int kAlarmCombinations = 16;
constexpr int kWorkloadCombinations = 8;

// Every sample line is one of 1024 depth texts, one of 16 alarm sets and one of
// 8 workload marks. The pieces are rendered once, through formatReal, so the
// inner loop only copies text.
struct SampleTexts {
  std::array<std::string, kDepthCodes> depth;
  std::array<std::string, kAlarmCombinations> alarms;
  std::array<std::string, kWorkloadCombinations> workload;
};

SampleTexts buildSampleTexts() {
  SampleTexts texts;
  for (int code = 0; code < kDepthCodes; ++code) {
    texts.depth[code] = "      <d>" + formatReal(code * kMetresPerDepthStep, 4, 1) + "</d>";
  }
  // Index bit 0 is the sample word's bit 1, and so on: rbt, ascent, deco, breath.
  constexpr std::array<std::string_view, 4> alarmNames = {
      "<alarm>rbt</alarm>", "<alarm>ascent</alarm>", "<alarm>deco</alarm>",
      "<alarm>breath</alarm>"};
  for (int set = 0; set < kAlarmCombinations; ++set) {
    for (int bit = 0; bit < 4; ++bit) {
      if (set & (1 << bit)) {
        texts.alarms[set] += alarmNames[bit];
      }
    }
  }
  // The lowest of the three workload bits alone counts.
  for (int bits = 0; bits < kWorkloadCombinations; ++bits) {
    if (bits & 0x01) {
      texts.workload[bits] = "<work>1</work>";
    } else if (bits & 0x02) {
      texts.workload[bits] = "<work>2</work>";
    } else if (bits & 0x04) {
      texts.workload[bits] = "<work>4</work>";
    }
  }
  return texts;
}

const SampleTexts& sampleTexts() {
  static const SampleTexts texts = buildSampleTexts();
  return texts;
}

void writeSampleLine(DocumentWriter& out, std::uint8_t first, std::uint8_t second,
                     std::uint8_t workload) {
  const SampleTexts& texts = sampleTexts();
  const unsigned depthCode = static_cast<unsigned>(first) << 2 | second >> 6;
  out.append(texts.depth[depthCode]);
  out.append(texts.alarms[(second >> 1) & 0x0F]);
  out.append(texts.workload[workload & 0x07]);
  out.endLine();
}

void convertSamples(ConversionState& state, int profileLength) {
  DocumentWriter& out = state.udcf;
  out.appendLine("    <deltamode/>");
  out.appendLine("    <samples>");
  out.appendLine("      <delta>20.0</delta>");
  out.appendLine("      <switch>air</switch>");
  // Stands in for the first group, which is read but never written.
  out.appendLine("      <d> 0.0</d>");

  const int sampleArea = profileLength - kTissueBlockSize;
  int sampleByteCount = 0;
  state.firstSample = true;
  while (sampleArea > sampleByteCount) {
    const bool longGroup = sampleByteCount % kLongGroupPeriod == 0;
    const std::uint8_t first = state.logbook.readByte();
    const std::uint8_t second = state.logbook.readByte();
    const std::uint8_t workload = longGroup ? state.logbook.readByte() : 0;
    if (!state.firstSample) {
      writeSampleLine(out, first, second, workload);
    }
    state.firstSample = false;
    sampleByteCount += longGroup ? kLongGroupSize : kShortGroupSize;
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
