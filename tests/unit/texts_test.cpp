#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/texts.hpp"

namespace kolvenbrisander::texts {
namespace {

// The marks "{1}" to "{9}" in a text, in order of their numbers.
std::vector<char> marksIn(std::string_view text) {
  std::vector<char> marks;
  for (char number = '1'; number <= '9'; ++number) {
    const std::string mark = {'{', number, '}'};
    if (text.find(mark) != std::string_view::npos) {
      marks.push_back(number);
    }
  }
  return marks;
}

// Each language's sentence gets the same values put in: a German text that
// names a value the English one does not (or the other way round) would show
// a bare "{2}", or leave a value out, in that language only, and most
// diagnostics are seen in one language by the tests.
TEST(Texts, BothLanguagesHoldTheSameMarks) {
  const struct {
    const char* name;
    Pair pair;
  } pairs[] = {
      {"kTitle", kTitle},
      {"kClosingPrompt", kClosingPrompt},
      {"kNotFound", kNotFound},
      {"kDiveCount", kDiveCount},
      {"kReadingDive", kReadingDive},
      {"kWritingProfile", kWritingProfile},
      {"kNoProfile", kNoProfile},
      {"kCannotOpen", kCannotOpen},
      {"kCannotRead", kCannotRead},
      {"kCannotCreate", kCannotCreate},
      {"kCannotWrite", kCannotWrite},
      {"kConsoleReadFailed", kConsoleReadFailed},
      {"kConsoleFailed", kConsoleFailed},
      {"kUntrustedLink", kUntrustedLink},
      {"kBlockDevice", kBlockDevice},
      {"kOthersFileInStickyDirectory", kOthersFileInStickyDirectory},
      {"kImmutable", kImmutable},
      {"kAppendOnly", kAppendOnly},
      {"kDocumentNameTooLong", kDocumentNameTooLong},
      {"kOutOfMemory", kOutOfMemory},
      {"kDocumentIsLogbook", kDocumentIsLogbook},
      {"kDocumentIsStandardInput", kDocumentIsStandardInput},
      {"kLogbookEndsEarly", kLogbookEndsEarly},
      {"kInFileHeader", kInFileHeader},
      {"kInDive", kInDive},
  };
  for (const auto& [name, pair] : pairs) {
    EXPECT_EQ(marksIn(pair.german), marksIn(pair.english)) << name;
  }
  for (const Pair& line : kHelpLines) {
    EXPECT_EQ(marksIn(line.german), marksIn(line.english)) << line.english;
  }
}

}  // namespace
}  // namespace kolvenbrisander::texts
