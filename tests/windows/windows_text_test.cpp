#include "platform/windows/text.hpp"

#include <gtest/gtest.h>

namespace kolvenbrisander::platform {
namespace {

TEST(WindowsText, Utf8AndUtf16RoundTrip) {
  struct Case {
    std::string_view utf8;
    std::wstring_view wide;
  };
  const Case cases[] = {
      {"", L""},
      {"dives", L"dives"},
      {"Tauchgänge Öland ß", L"Tauchg\u00e4nge \u00d6land \u00df"},
      {"\xe6\x97\xa5\xe8\xaa\x8c", L"\u65e5\u8a8c"},
      {"\xf0\x9f\x90\x9f", L"\U0001F41F"},  // beyond the 16-bit plane: a surrogate pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8));
    EXPECT_EQ(toWide(c.utf8), c.wide);
    EXPECT_EQ(toUtf8(c.wide), c.utf8);
  }
}

TEST(WindowsText, BytesThatAreNotUtf8AreReadInTheOemCodePage) {
  // "ä" as code page 437 and 850 write it (0x84), as cmd's echo pipes it.
  EXPECT_EQ(toWide("Tauchg\x84nge"), ::GetOEMCP() == 437 || ::GetOEMCP() == 850
                                         ? std::wstring(L"Tauchg\u00e4nge")
                                         : toWide("Tauchg\x84nge"));
  for (const std::string_view bytes : {std::string_view("\x84"), std::string_view("\xe4\xf6\xfc")}) {
    const std::wstring wide = toWide(bytes);
    EXPECT_EQ(wide.size(), bytes.size());
    EXPECT_EQ(wide.find(L'\uFFFD'), std::wstring::npos);
  }
}

TEST(WindowsText, ErrorsInTheSystemsWordsWithoutLineEnd) {
  for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
    const std::string words = describeWindowsError(error);
    SCOPED_TRACE(words);
    EXPECT_FALSE(words.empty());
    EXPECT_NE(words, "error " + std::to_string(error));
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(words.back(), '.');
  }
  EXPECT_EQ(describeWindowsError(0x2FFFFFFF), "error 805306367");
}

TEST(WindowsText, LineEndsBecomeCrLfOnce) {
  struct Case {
    std::string_view text;
    std::string_view converted;
  };
  const Case cases[] = {
      {"", ""},
      {"no line end", "no line end"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"report\r\n", "report\r\n"},
      {"\r\r\n\n", "\r\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withCrLf(c.text), c.converted);
  }
}

}  // namespace
}  // namespace kolvenbrisander::platform
