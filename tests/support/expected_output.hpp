#pragma once

// Oracles: what the program must write, worked out here from the file format
// and the report's form, independently of the code that writes it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logbook_builder.hpp"

namespace kolvenbrisander::test_support {

// A depth code's text: code x 5/32 m in tenths, a tie (remainder 16 of 32)
// rounded up, right-aligned in four columns.
inline std::string expectedDepthText(int depthCode) {
  const int tenths = (depthCode * 50 + 16) / 32;
  std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return std::string(text.size() < 4 ? 4 - text.size() : 0, ' ') + text;
}

// The document line of one sample group, without its line end. Only long
// groups carry a workload byte, and only its lowest set bit of three counts.
inline std::string expectedSampleLine(const Sample& sample, bool longGroup) {
  std::string line = "      <d>" + expectedDepthText(sample.depthCode) + "</d>";
  line += sample.rbt ? "<alarm>rbt</alarm>" : "";
  line += sample.ascent ? "<alarm>ascent</alarm>" : "";
  line += sample.deco ? "<alarm>deco</alarm>" : "";
  line += sample.breath ? "<alarm>breath</alarm>" : "";
  if (longGroup) {
    line += (sample.workload & 1)   ? "<work>1</work>"
            : (sample.workload & 2) ? "<work>2</work>"
            : (sample.workload & 4) ? "<work>4</work>"
                                    : "";
  }
  return line;
}

// The sample lines of a profile made of `samples` (as LogbookBuilder lays
// them out: a long group wherever the sample area's byte count is a multiple
// of seven), after the first group, which is never written.
inline std::vector<std::string> expectedSampleLines(const std::vector<Sample>& samples) {
  std::vector<std::string> lines;
  std::size_t areaBytes = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool longGroup = areaBytes % 7 == 0;
    if (i > 0) {
      lines.push_back(expectedSampleLine(samples[i], longGroup));
    }
    areaBytes += longGroup ? 3 : 2;
  }
  return lines;
}

// The location in a run-time error report: the 32-bit offset as two groups
// of four upper-case hexadecimal digits, high word first.
inline std::string expectedLocation(std::uint64_t offset) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text = "0000:0000";
  const auto value = static_cast<std::uint32_t>(offset);
  for (int digit = 0; digit < 8; ++digit) {
    const std::size_t at = digit < 4 ? 8 - digit : 3 - (digit - 4);
    text[at] = kDigits[(value >> (4 * digit)) & 0xF];
  }
  return text;
}

// The whole report of run-time error `number` at `offset`.
inline std::string expectedRuntimeError(int number, std::uint64_t offset) {
  std::string digits = std::to_string(number);
  digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
  return "Runtime error " + digits + " at " + expectedLocation(offset) + ".\r\n";
}

// A document of an earlier conversion, found where the new one is to go.
inline const std::string kOldDocument =
    "<profile udcf=\"1\">\r\n<!-- an earlier conversion -->\r\n</profile>\r\n";

}  // namespace kolvenbrisander::test_support
