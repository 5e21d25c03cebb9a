#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kolvenbrisander::test_support {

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

// The first line of the document that begins with `start` (an element's
// indent and opening tag), or a text saying there is none.
inline std::string lineStartingWith(const std::string& document, const std::string& start) {
  for (const std::string& line : documentLines(document)) {
    if (line.starts_with(start)) {
      return line;
    }
  }
  return "<no line starts with \"" + start + "\">";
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

// Passes when both hold the same lines; otherwise names the first line that
// differs, so that two long documents that part early fail with a short
// message and without a line-by-line diff of megabytes.
inline ::testing::AssertionResult sameLines(const std::vector<std::string>& actual,
                                            const std::vector<std::string>& expected) {
  const auto [got, wanted] =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (got == actual.end() && wanted == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  const auto shown = [](const std::vector<std::string>& lines, auto line) {
    return line == lines.end() ? std::string("(no more lines)") : "\"" + *line + "\"";
  };
  return ::testing::AssertionFailure()
         << "line " << (got - actual.begin()) + 1 << " of " << actual.size() << " is "
         << shown(actual, got) << ", expected " << shown(expected, wanted) << " (of "
         << expected.size() << " lines)";
}

inline ::testing::AssertionResult sameLines(const std::string& actualDocument,
                                            const std::string& expectedDocument) {
  return sameLines(documentLines(actualDocument), documentLines(expectedDocument));
}

}  // namespace kolvenbrisander::test_support
