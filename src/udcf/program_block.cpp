/*
 * Turns a dive's tissue block into its program element, reading the block at the reader's current
 * position, so it must run after the profile length is read and before the samples are.
 */
#include <cstdint>
#include <string>

#include "driver/conversion_state.hpp"
#include "logbook/logbook.hpp"
#include "udcf/format.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::udcf {

namespace {
constexpr int kTissueCount = 8;
constexpr int kFirstTissueByte = 1;  // byte 0 and the last two carry no tissue
}  // namespace

void convertProgramBlock(ConversionState& state) {
  DocumentWriter& out = state.document;
  out.appendLine("    <program>");
  out.appendLine("      <datatrak>");
  out.appendLine("        <tissues>8</tissues>");
  out.appendLine("        <!-- 2 bytes per tissue, not decoded yet -->");

  const logbook::TissueBlock block = logbook::readTissueBlock(state.reader);
  for (int tissue = 0; tissue < kTissueCount; ++tissue) {
    // Tissue 0 takes bytes 1 and 2, tissue 7 bytes 15 and 16; each byte is printed as its own
    // number.
    const int first = kFirstTissueByte + 2 * tissue;
    out.appendLine("        <ip>" + formatInteger(block[first], 3) + " " +
                   formatInteger(block[first + 1], 3) + "</ip>");
  }

  out.appendLine("      </datatrak>");
  out.appendLine("    </program>");
}

}  // namespace kolvenbrisander::udcf
