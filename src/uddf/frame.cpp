#include <string>

#include "driver/conversion_state.hpp"
#include "driver/version.hpp"
#include "uddf/uddf.hpp"
#include "uddf/values.hpp"

namespace kolvenbrisander::uddf {

void writeUddfHeader(ConversionState& state) {
  const platform::LocalDateTime now = state.platform.clock.now();
  state.uddfDocument = DocumentState{};
  state.document.reserve();
  state.document.create(state.platform.files.create(state.documentPath));

  udcf::DocumentWriter& out = state.document;
  out.appendLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.appendLine("<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.3\">");
  out.appendLine("  <generator>");
  out.appendLine("    <name>Kolvenbrisander</name>");
  out.appendLine("    <type>converter</type>");
  out.appendLine(std::string("    <version>").append(kVersionText).append("</version>"));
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

void writeUddfFooter(ConversionState& state) {
  udcf::DocumentWriter& out = state.document;
  if (state.uddfDocument.profileDataOpen) {
    out.appendLine("    </repetitiongroup>");
    out.appendLine("  </profiledata>");
  }
  const auto& places = state.uddfDocument.sites.texts();
  if (!places.empty()) {
    out.appendLine("  <divesite>");
    for (std::size_t number = 1; number <= places.size(); ++number) {
      out.appendLine("    <site id=\"" + siteId(number) + "\">");
      out.appendLine("      <name>" + *places[number - 1] + "</name>");
      out.appendLine("    </site>");
    }
    out.appendLine("  </divesite>");
  }
  out.appendLine("</uddf>");
  out.finish();
}

}  // namespace kolvenbrisander::uddf
