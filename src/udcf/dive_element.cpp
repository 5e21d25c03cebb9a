/*
 * Turns the current dive of the reader into the opening part of its dive element, appended line by
 * line to the document in the conversion state. Place, date, time, surface interval, temperature
 * and altitude come from the dive record, while the density and the single air mix are fixed text.
 */
#include <string>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"
#include "udcf/xml_text.hpp"

namespace kolvenbrisander::udcf {

using logbook::kPascalPerBar;
using logbook::kTankStartPressureBar;

// Leaves the dive element open on return, so the text appended next has to continue and close it.
void writeDiveElement(ConversionState& state) {
  const DiveRecord& dive = state.reader.dive;
  DocumentWriter& out = state.document;

  out.appendLine("  <dive>");
  out.appendLine("    <!-- dive " + formatInteger(state.diveNumber, 0) + " out of " +
                 formatInteger(state.reader.diveCount, 0) + " contained in " +
                 xmlText(state.logbookPath, OutsideText::typedPath) + " -->");
  out.appendLine("    <place>" + xmlText(dive.place, OutsideText::logbookPlace) + "</place>");
  out.appendLine("    <date><year>" + formatInteger(dive.year, 0) + "</year><month>" +
                 formatInteger(dive.month, 0) + "</month><day>" + formatInteger(dive.day, 0) +
                 "</day></date>");
  out.appendLine("    <time><hour>" + formatInteger(dive.hour, 0) + "</hour><minute>" +
                 formatInteger(dive.minute, 0) + "</minute></time>");
  // The flag decides alone: when it is set, the number in surfaceInterval is not looked at.
  if (dive.surfaceIntervalInfinite) {
    out.appendLine("    <surfaceinterval>infinity</surfaceinterval>");
  } else {
    // Reads the low 16 bits as signed, so 65535 comes out as -1.0; the fraction is plain text
    // because the value is whole.
    const auto signedInterval = static_cast<std::int16_t>(dive.surfaceInterval);
    out.appendLine("    <surfaceinterval>" + formatInteger(signedInterval, 0) +
                   ".0</surfaceinterval>");
  }
  out.appendLine("    <temperature>" + formatReal(dive.temperature, 3, 1) + "</temperature>");
  out.appendLine("    <density>1030.0</density>");
  out.appendLine("    <altitude>" + formatReal(dive.altitude, 3, 1) + "</altitude>");
  out.appendLine("    <gases>");
  out.appendLine("      <mix>");
  out.appendLine("        <mixname>air</mixname>");
  out.appendLine("        <tank>");
  const double startPressurePascal = kTankStartPressureBar * kPascalPerBar;
  out.appendLine("          <pstart>" + formatReal(startPressurePascal, 10, 1) + "</pstart>");
  // The drop is in bar, hence subtracted before the scaling. Width 10 pads with blanks inside the
  // element: 5000000.0 gets one in front, 20000000.0 none.
  const double endPressurePascal = (kTankStartPressureBar - dive.pressureDrop) * kPascalPerBar;
  out.appendLine("          <pend>" + formatReal(endPressurePascal, 10, 1) + "</pend>");
  out.appendLine("        </tank>");
  out.appendLine("        <o2>0.21</o2>");
  out.appendLine("        <n2>0.79</n2>");
  out.appendLine("        <he>0.0</he>");
  out.appendLine("      </mix>");
  out.appendLine("    </gases>");
}

}  // namespace kolvenbrisander::udcf
