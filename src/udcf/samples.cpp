#include <cstdint>
#include <string>
#include <string_view>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"
#include "udcf/sample_groups.hpp"
#include "udcf/sample_lines.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

namespace {

constexpr std::uint8_t kResyncMarker = 0xA0;

// A sample group's line in the UDCF document.
struct SampleLineWriter {
  static constexpr std::size_t kLineCopy = sample_lines::kLineCopy;
  char* write(char* out, std::uint8_t first, std::uint8_t second, std::uint8_t workload) {
    return sample_lines::writeLine(out, first, second, workload);
  }
};

void convertSamples(ConversionState& state, int profileLength) {
  DocumentWriter& out = state.document;
  logbook::ByteReader& in = state.logbook;
  out.appendLine("    <deltamode/>");
  out.appendLine("    <samples>");
  out.appendLine("      <delta>20.0</delta>");
  out.appendLine("      <switch>air</switch>");
  // Stands in for the first group, which is read but never written.
  out.appendLine("      <d> 0.0</d>");

  SampleLineWriter lines;
  convertSampleArea(in, out, profileLength, lines);

  out.appendLine("    </samples>");
  out.appendLine("  </dive>");
}

}  // namespace

void reportDiveWritten(ConversionState& state) {
  state.platform.console.write(
      texts::fillIn(state.say(texts::kWritingProfile), {formatInteger(state.diveNumber, 4)}));
}

void skipDiveWithoutProfile(ConversionState& state) {
  state.platform.console.write(state.say(texts::kNoProfile));
  // The next 0xA0 is taken for the first lead byte of the next dive record.
  while (state.logbook.readByte() != kResyncMarker) {
  }
  state.leadBytePending = false;
}

void convertProfile(ConversionState& state) {
  const int profileLength = state.logbook.readSignedWord();
  if (profileLength > 0) {
    reportDiveWritten(state);
    writeDiveElement(state);
    convertProgramBlock(state);
    convertSamples(state, profileLength);
    return;
  }
  skipDiveWithoutProfile(state);
}

}  // namespace kolvenbrisander::udcf
