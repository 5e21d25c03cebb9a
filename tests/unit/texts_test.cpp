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

// A name shown in plain words keeps every character a terminal shows as it
// is; control characters and bytes that are no UTF-8 become visible escapes.
TEST(Texts, ANameShowsItsControlBytesVisibly) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      // Letters, signs, wide and combining characters, and the backslash of a
      // Windows path stay.
      {"C:\\Tauchen\\K\xC3\xB6nigssee \xE2\x82\xAC", "C:\\Tauchen\\K\xC3\xB6nigssee \xE2\x82\xAC"},
      {"e\xCC\x81 \xE6\xBD\x9C \xF0\x9F\x90\xA0 ~", "e\xCC\x81 \xE6\xBD\x9C \xF0\x9F\x90\xA0 ~"},
      {std::string("dives\0", 6), "dives\\0"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      // C1 controls, the one-character CSI among them, are controls too.
      {"\xC2\x80\xC2\x9B"
       "2J\xC2\x9F\xC2\xA0",
       "\\xc2\\x80\\xc2\\x9b"
       "2J\\xc2\\x9f\xC2\xA0"},
      // Not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate.
      {"\x9B"
       "2J \xFF",
       "\\x9b"
       "2J \\xff"},
      {"x\xE2\x82", "x\\xe2\\x82"},
      {"\xC0\xAF \xED\xA0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleName(c.bytes), c.shown) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace kolvenbrisander::texts
