#pragma once

#include <string>
#include <vector>

namespace kolvenbrisander::testing {

// The document split at its CR LF line ends (the last line end included).
inline std::vector<std::string> documentLines(const std::string& document) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < document.size()) {
    const std::size_t end = document.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(document.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(document.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The sample lines of every dive, after the fixed first depth line.
inline std::vector<std::vector<std::string>> sampleLinesPerDive(const std::string& document) {
  std::vector<std::vector<std::string>> dives;
  bool inSamples = false;
  for (const std::string& line : documentLines(document)) {
    if (line == "      <d> 0.0</d>" && !inSamples) {
      inSamples = true;
      dives.emplace_back();
    } else if (line == "    </samples>") {
      inSamples = false;
    } else if (inSamples) {
      dives.back().push_back(line);
    }
  }
  return dives;
}

}  // namespace kolvenbrisander::testing
