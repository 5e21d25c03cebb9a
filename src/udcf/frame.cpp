/*
 * Writes the opening and closing parts of the UDCF document around the dives. The header creates
 * the output file and leaves repgroup open for the dive elements; the footer appends the same
 * constant that the closing-text function returns, then finishes the writer. Both use the writer
 * in the conversion state, so the header must run first.
 */
#include <string>

#include "driver/conversion_state.hpp"
#include "driver/version.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

void writeUdcfHeader(ConversionState& state) {
  // Read once, so that the date and time below belong to the same moment.
  const platform::LocalDateTime now = state.platform.clock.now();
  state.document.reserve();
  state.document.create(state.platform.files.create(state.documentPath));

  DocumentWriter& out = state.document;
  out.appendLine("<profile udcf=\"1\">");
  out.appendLine(std::string("<!-- Conversion from Aladin logfile to UDCF by Kolvenbrisander-")
                     .append(kVersionText)
                     .append(" -->"));
  out.appendLine("<!-- Author : Ostrevane -->");
  // Width 0 pads nothing: 5 March at 9:07 gives "5.3." and "9:7".
  out.appendLine("<!-- Date : " + formatInteger(now.day, 0) + "." + formatInteger(now.month, 0) +
                 "." + formatInteger(now.year, 0) + ", Time : " + formatInteger(now.hour, 0) + ":" +
                 formatInteger(now.minute, 0) + " -->");
  out.appendLine("<units>metric</units>");
  out.appendLine("<device>");
  out.appendLine("  <vendor>Uwatec</vendor>");
  out.appendLine("  <model>Aladin Air X</model>");
  out.appendLine("  <version>1</version>");
  out.appendLine("</device>");
  out.appendLine("<repgroup>");
}

void writeUdcfFooter(ConversionState& state) {
  state.document.append(kDocumentEnd);
  state.document.finish();
}

void markWholeDives(ConversionState& state) { state.document.markWholeDives(); }

std::string wholeDivesClosingText(const ConversionState& /*state*/) {
  return std::string(kDocumentEnd);
}

}  // namespace kolvenbrisander::udcf
