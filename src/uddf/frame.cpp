/*
 * Writes the parts of the UDDF document that surround its dives. The header resets the
 * per-document state, creates the output and leaves the root element open for the dives. Both
 * endings, the footer written to the document and the closing text returned as a string, come from
 * one template, so their markup cannot drift apart. They differ in the site count and open flag
 * they pass: the footer takes the current values, the closing text those saved by the last mark.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "driver/conversion_state.hpp"
#include "driver/version.hpp"
#include "uddf/uddf.hpp"
#include "uddf/values.hpp"

namespace kolvenbrisander::uddf {

void writeUddfHeader(ConversionState& state) {
  const platform::LocalDateTime now = state.platform.clock.now();
  // Replaces the sites, flags and notes of any earlier document. The notes' buffer goes with them,
  // so reserve() has to come after this assignment.
  state.uddfDocument = DocumentState{};
  state.uddfDocument.notes.reserve();
  state.document.reserve();
  state.document.create(state.platform.files.create(state.documentPath));

  udcf::DocumentWriter& out = state.document;
  out.appendLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.appendLine("<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.3\">");
  out.appendLine("  <generator>");
  out.appendLine("    <name>Kolvenbrisander</name>");
  out.appendLine("    <type>converter</type>");
  out.appendLine(std::string("    <version>").append(kVersionText).append("</version>"));
  // The time of day is passed in minutes, so 14:05 becomes 14 * 60 + 5 = 845; the clock's seconds
  // are dropped.
  out.appendLine("    <datetime>" +
                 dateTimeText(now.year, now.month, now.day, now.hour * 60 + now.minute) +
                 "</datetime>");
  out.appendLine("  </generator>");
  // The diver is unknown; UDDF keeps the dive computer among the owner's equipment.
  out.appendLine("  <diver>");
  out.appendLine("    <owner id=\"owner\">");
  out.appendLine("      <personal>");
  out.appendLine("        <firstname></firstname>");
  out.appendLine("        <lastname></lastname>");
  out.appendLine("      </personal>");
  out.appendLine("      <equipment>");
  out.appendLine("        <divecomputer id=\"aladinairx\">");
  out.appendLine("          <name>Aladin Air X</name>");
  out.appendLine("          <manufacturer id=\"uwatec\">");
  out.appendLine("            <name>Uwatec</name>");
  out.appendLine("          </manufacturer>");
  out.appendLine("          <model>Aladin Air X</model>");
  out.appendLine("        </divecomputer>");
  out.appendLine("      </equipment>");
  out.appendLine("    </owner>");
  out.appendLine("  </diver>");
  out.appendLine("  <gasdefinitions>");
  out.appendLine("    <mix id=\"air\">");
  out.appendLine("      <name>air</name>");
  out.appendLine("      <o2>0.21</o2>");
  out.appendLine("      <n2>0.79</n2>");
  out.appendLine("      <he>0.0</he>");
  out.appendLine("    </mix>");
  out.appendLine("  </gasdefinitions>");
}

namespace {

// The document's close after the dives: the dive list's end where a dive
// opened it, the first `siteCount` sites, the root's end; each line goes to
// appendLine.
template <typename AppendLine>
void writeClosing(const DocumentState& document, std::size_t siteCount, bool profileDataOpen,
                  AppendLine&& appendLine) {
  // The header does not open these elements, so without a dive that did, closing them here would
  // leave unmatched end tags.
  if (profileDataOpen) {
    appendLine("    </repetitiongroup>");
    appendLine("  </profiledata>");
  }
  const auto& places = document.sites.texts();
  if (siteCount > 0) {
    appendLine("  <divesite>");
    // Site numbers start at 1 and the list at 0: site 1 is places[0].
    for (std::size_t number = 1; number <= siteCount; ++number) {
      appendLine("    <site id=\"" + siteId(number) + "\">");
      appendLine("      <name>" + *places[number - 1] + "</name>");
      appendLine("    </site>");
    }
    appendLine("  </divesite>");
  }
  appendLine("</uddf>");
}

}  // namespace

void markWholeDives(ConversionState& state) {
  state.document.markWholeDives();
  DocumentState& document = state.uddfDocument;
  // A count is enough as a snapshot, because later dives only append sites and never renumber
  // earlier ones.
  document.wholeDivesSiteCount = document.sites.texts().size();
  document.wholeDivesProfileDataOpen = document.profileDataOpen;
}

void writeUddfFooter(ConversionState& state) {
  udcf::DocumentWriter& out = state.document;
  const DocumentState& document = state.uddfDocument;
  writeClosing(document, document.sites.texts().size(), document.profileDataOpen,
               [&out](std::string_view line) { out.appendLine(line); });
  // Comes last, once the root element is closed.
  out.finish();
}

// Leaves the document and its state untouched. If two sites were known at the mark and a later
// dive added a third, only sites 1 and 2 are listed.
std::string wholeDivesClosingText(const ConversionState& state) {
  const DocumentState& document = state.uddfDocument;
  std::string text;
  writeClosing(document, document.wholeDivesSiteCount, document.wholeDivesProfileDataOpen,
               [&text](std::string_view line) { text.append(line).append(udcf::kLineEnd); });
  return text;
}

}  // namespace kolvenbrisander::uddf
