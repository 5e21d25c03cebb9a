/*
 * Converts one logbook profile into a UDCF dive. The profile length, read first, picks the path:
 * the dive element, program block and samples in that order, or a console report and a scan to the
 * next dive record. The order follows the log, where the tissue block comes before the samples.
 */
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "logbook/sample_area.hpp"
#include "udcf/format.hpp"
#include "udcf/sample_lines.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

namespace {

// Writes each sample group's line into the document writer's room.
struct SampleLineWriter {
  DocumentWriter& out;

  char* open(std::size_t& groups) {
    const std::span<char> room = out.room();
    // Rounded down to lines that surely fit, since a marked line copies both slots whole, 24 + 96
    // = 120 bytes, however short its text; a room of 1000 bytes would take 8 groups.
    groups = room.size() / sample_lines::kLineCopy;
    return room.data();
  }
  char* take(char* at, std::uint8_t first, std::uint8_t second, std::uint8_t workload) {
    return sample_lines::writeLine(at, first, second, workload);
  }
  // The length is measured from the room's start, so nothing else may be added to the writer
  // between open and close.
  void close(char* end) { out.added(static_cast<std::size_t>(end - out.room().data())); }
};

void convertSamples(ConversionState& state, int profileLength) {
  DocumentWriter& out = state.document;
  out.appendLine("    <deltamode/>");
  out.appendLine("    <samples>");
  out.appendLine("      <delta>" + formatReal(logbook::kSecondsPerSample, 0, 1) + "</delta>");
  out.appendLine("      <switch>air</switch>");
  // Stands in for the first group, which is read but never written.
  out.appendLine("      <d> 0.0</d>");

  SampleLineWriter lines{out};
  logbook::readSampleArea(state.reader.logbook, profileLength, lines);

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
  logbook::scanToNextDiveRecord(state.reader);
}

void convertProfile(ConversionState& state) {
  const int profileLength = logbook::readProfileLength(state.reader);
  if (logbook::profileFollows(profileLength)) {
    reportDiveWritten(state);
    writeDiveElement(state);
    convertProgramBlock(state);
    convertSamples(state, profileLength);
    return;
  }
  skipDiveWithoutProfile(state);
}

}  // namespace kolvenbrisander::udcf
