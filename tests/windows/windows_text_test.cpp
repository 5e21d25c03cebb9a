#include "platform/windows/text.hpp"

#include <gtest/gtest.h>

#include <vector>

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

TEST(WindowsText, AnUnpairedSurrogateBecomesTheReplacementCharacter) {
  const std::string replacement = "\xef\xbf\xbd";  // U+FFFD
  EXPECT_EQ(toUtf8(std::wstring{L'a', wchar_t(0xD800), L'b'}), "a" + replacement + "b");
  EXPECT_EQ(toUtf8(std::wstring{L'a', wchar_t(0xDC00)}), "a" + replacement);
}

TEST(WindowsText, PipedBytesThatAreNotUtf8AreReadInTheConsolesCodePage) {
  // Without a console (as under Wine here) that is the OEM code page. "ä"
  // and "Ä" as code pages 437 and 850 write them (0x84, 0x8E), as cmd's echo
  // pipes them.
  const UINT consolePage = ::GetConsoleCP();
  const UINT page = consolePage != 0 && consolePage != CP_UTF8 ? consolePage : ::GetOEMCP();
  if (page == 437 || page == 850) {
    EXPECT_EQ(utf8FromConsoleInput("Tauchg\x84nge \x8e"), "Tauchgänge Ä");
  }
  for (const std::string_view bytes : {std::string_view("\x84"), std::string_view("\xe4\xf6\xfc"),
                                       std::string_view("ok \xc3\xa4 then \x84")}) {
    const std::string utf8 = utf8FromConsoleInput(bytes);
    EXPECT_NE(utf8, bytes);
    EXPECT_EQ(toUtf8(toWide(utf8)), utf8);                    // valid UTF-8
    EXPECT_EQ(utf8.find("\xef\xbf\xbd"), std::string::npos);  // and no U+FFFD
  }
  // UTF-8 stays as it is.
  for (const std::string_view bytes :
       {std::string_view(""), std::string_view("dives"), std::string_view("Tauchgänge 🐟")}) {
    EXPECT_EQ(utf8FromConsoleInput(bytes), bytes);
  }
  // Inside, everything is UTF-8: bytes that are not become U+FFFD.
  EXPECT_EQ(toWide("a\x84"), L"a\uFFFD");
}

TEST(WindowsText, ErrorsInTheSystemsWordsWithoutLineEnd) {
  // The last two have a placeholder (%1) in their text, with nothing to put in it.
  for (const DWORD error :
       {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL,
        ERROR_SHARING_VIOLATION, ERROR_BAD_EXE_FORMAT, ERROR_INVALID_ORDINAL}) {
    const std::string words = describeWindowsError(error);
    SCOPED_TRACE(words);
    EXPECT_FALSE(words.empty());
    EXPECT_NE(words, "error " + std::to_string(error));
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(words.back(), '.');
  }
  EXPECT_EQ(describeWindowsError(0x2FFFFFFF), "error 805306367");
}

// The text as the console writes it, converted a piece of `size` bytes at a
// time; each piece must be whole UTF-8 for the console's UTF-16.
std::string withCrLfInPieces(std::string_view text, std::size_t size) {
  std::string converted;
  std::vector<char> piece(size);
  char previous = '\0';
  while (!text.empty()) {
    const CrLfPiece done = withCrLf(text, piece, previous);
    EXPECT_GT(done.taken, 0U);
    if (done.taken == 0) {
      break;
    }
    const std::string_view bytes(piece.data(), done.written);
    EXPECT_EQ(toUtf8(toWide(bytes)), bytes) << "a UTF-8 sequence split between pieces";
    converted.append(bytes);
    text.remove_prefix(done.taken);
  }
  return converted;
}

TEST(WindowsText, LineEndsBecomeCrLfOnceInPiecesOfWholeCharacters) {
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
      {"ä\nö€\n🐟\r\n🐟🐟ü", "ä\r\nö€\r\n🐟\r\n🐟🐟ü"},
  };
  // The smallest piece, pieces that end at every place in a line end or a
  // character, and one that takes each text whole.
  for (const std::size_t size : {5, 6, 7, 8, 9, 4096}) {
    for (const Case& c : cases) {
      EXPECT_EQ(withCrLfInPieces(c.text, size), c.converted)
          << "pieces of " << size << ": " << c.text;
    }
  }
}

}  // namespace
}  // namespace kolvenbrisander::platform
