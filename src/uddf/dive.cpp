#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "logbook/sample_area.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"
#include "udcf/xml_text.hpp"
#include "uddf/notes.hpp"
#include "uddf/uddf.hpp"
#include "uddf/values.hpp"
#include "uddf/waypoints.hpp"

namespace kolvenbrisander::uddf {

namespace {

using logbook::kPascalPerBar;
using logbook::kSecondsPerSample;
using logbook::kTankStartPressureBar;
constexpr std::int32_t kSecondsPerMinute = 60;

// A sample group's waypoint, every kSecondsPerSample after the one before;
// it keeps what the dive's summary after the samples needs.
//
// An alarm goes off once: a waypoint holds an alarm only where it starts,
// at the first waypoint of a run of consecutive samples that carry it, each
// alarm on its own. The fixed first waypoint carries none, so an alarm of the
// first written sample starts there.
struct WaypointWriter {
  udcf::DocumentWriter& out;
  DiveNotes& notes;        // gathers the workload marks
  std::int32_t count = 1;  // waypoints written, the fixed first one included
  int greatestDepthCode = 0;
  unsigned alarmsBefore = 0;  // the alarm set of the sample before

  char* open(std::size_t& groups) {
    const std::span<char> room = out.room();
    groups = room.size() / waypoints::kLineCopy;
    return room.data();
  }
  char* take(char* at, std::uint8_t first, std::uint8_t second, std::uint8_t workload) {
    greatestDepthCode = std::max(greatestDepthCode, logbook::depthCode(first, second));
    const unsigned alarms = logbook::alarmSet(second);
    const unsigned starting = logbook::startingAlarms(alarms, alarmsBefore);
    alarmsBefore = alarms;
    const std::int32_t seconds = kSecondsPerSample * count++;
    if ((workload & logbook::kWorkloadBits) != 0) {
      notes.addWorkloadMark(workload, seconds);
    }
    return waypoints::writeWaypoint(at, starting, first, second, seconds);
  }
  void close(char* end) { out.added(static_cast<std::size_t>(end - out.room().data())); }
};

void writeInformationBeforeDive(ConversionState& state) {
  const DiveRecord& dive = state.reader.dive;
  udcf::DocumentWriter& out = state.document;
  out.appendLine("        <informationbeforedive>");
  // The place's text as the UDCF document's <place> holds it; an empty one
  // names no site.
  const std::string place = udcf::xmlText(dive.place, udcf::OutsideText::logbookPlace);
  if (!place.empty()) {
    out.appendLine("          <link ref=\"" + siteId(state.uddfDocument.sites.siteOf(place)) +
                   "\"/>");
  }
  out.appendLine("          <divenumber>" + udcf::formatInteger(state.diveNumber, 0) +
                 "</divenumber>");
  const std::int32_t startMinutes = dive.hour * kSecondsPerMinute + dive.minute;
  out.appendLine("          <datetime>" + diveStartText(dive.dayNumber, startMinutes) +
                 "</datetime>");
  out.appendLine("          <surfaceintervalbeforedive>");
  if (dive.surfaceIntervalInfinite) {
    out.appendLine("            <infinity/>");
  } else {
    const std::int32_t minutes = static_cast<std::int16_t>(dive.surfaceInterval);
    out.appendLine("            <passedtime>" +
                   udcf::formatInteger(minutes * kSecondsPerMinute, 0) + "</passedtime>");
  }
  out.appendLine("          </surfaceintervalbeforedive>");
  out.appendLine("          <altitude>" + udcf::formatReal(dive.altitude, 0, 1) + "</altitude>");
  out.appendLine("        </informationbeforedive>");
}

void writeTankData(ConversionState& state) {
  udcf::DocumentWriter& out = state.document;
  out.appendLine("        <tankdata>");
  out.appendLine("          <link ref=\"air\"/>");
  const double startPressurePascal = kTankStartPressureBar * kPascalPerBar;
  out.appendLine("          <tankpressurebegin>" + udcf::formatReal(startPressurePascal, 0, 1) +
                 "</tankpressurebegin>");
  const double endPressurePascal =
      (kTankStartPressureBar - state.reader.dive.pressureDrop) * kPascalPerBar;
  out.appendLine("          <tankpressureend>" + udcf::formatReal(endPressurePascal, 0, 1) +
                 "</tankpressureend>");
  out.appendLine("        </tankdata>");
}

void writeDive(ConversionState& state, int profileLength) {
  udcf::DocumentWriter& out = state.document;
  if (!state.uddfDocument.profileDataOpen) {
    out.appendLine("  <profiledata>");
    out.appendLine("    <repetitiongroup id=\"repetitiongroup\">");
    state.uddfDocument.profileDataOpen = true;
  }
  out.appendLine("      <dive id=\"dive" + udcf::formatInteger(state.diveNumber, 0) + "\">");
  writeInformationBeforeDive(state);
  writeTankData(state);

  // The tissue block has no place in UDDF.
  logbook::skipTissueBlock(state.reader);
  out.appendLine("        <samples>");
  // Stands in for the first group, which is read but never written, as in
  // the UDCF document; the dive starts on air.
  out.appendLine(
      "          <waypoint><depth>0.0</depth><divetime>0</divetime><switchmix "
      "ref=\"air\"/></waypoint>");
  DiveNotes& notes = state.uddfDocument.notes;
  notes.start(state.language == Language::english ? kEnglishNoteWords : kGermanNoteWords);
  WaypointWriter writer{out, notes};
  logbook::readSampleArea(state.reader.logbook, profileLength, writer);
  out.appendLine("        </samples>");

  out.appendLine("        <informationafterdive>");
  out.appendLine("          <greatestdepth>" +
                 udcf::formatReal(writer.greatestDepthCode * logbook::kMetresPerDepthCode, 0, 1) +
                 "</greatestdepth>");
  out.appendLine("          <lowesttemperature>" +
                 kelvinText(static_cast<std::int32_t>(state.reader.dive.temperature)) +
                 "</lowesttemperature>");
  // The dive lasts until its last waypoint, 20 seconds per sample after the
  // fixed first one: the same duration a dive log program works out from the
  // samples of the dive's UDCF document.
  out.appendLine("          <diveduration>" +
                 udcf::formatInteger((writer.count - 1) * kSecondsPerSample, 0) +
                 "</diveduration>");
  // The words for what no other element carries: the altitude above sea
  // level and the workload marks.
  notes.write(out, state.reader.dive.altitude);
  out.appendLine("        </informationafterdive>");
  out.appendLine("      </dive>");
}

}  // namespace

void convertProfile(ConversionState& state) {
  const int profileLength = logbook::readProfileLength(state.reader);
  if (logbook::profileFollows(profileLength)) {
    udcf::reportDiveWritten(state);
    writeDive(state, profileLength);
    return;
  }
  udcf::skipDiveWithoutProfile(state);
}

}  // namespace kolvenbrisander::uddf
