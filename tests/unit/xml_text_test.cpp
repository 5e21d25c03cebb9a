#include <gtest/gtest.h>

#include <string>

#include "document_lines.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
const std::string R = "\xEF\xBF\xBD";

std::string byteRange(int first, int last) {
  std::string bytes;
  for (int b = first; b <= last; ++b) {
    bytes += static_cast<char>(b);
  }
  return bytes;
}

// The document lines of a one-dive logbook converted under a typed name.
std::vector<std::string> convertedLines(const Dive& dive, const std::string& typed = "dives") {
  InMemoryRun run;
  run.console.input = typed + "\n";
  run.files.files[typed + ".log"] = LogbookBuilder().add(dive).build();
  EXPECT_EQ(run.run({"-e"}), 0) << typed;
  return test_support::documentLines(run.file(typed + ".udc").value_or(""));
}

// The two place texts together hold every byte value; the expected text is
// written out character by character (code page 437 above 0x7F).
TEST(PlaceText, EveryByteOfBothPlaceTextsBecomesItsCharacterInUtf8) {
  const struct {
    std::string first;
    std::string second;
    std::string place;
  } cases[] = {
      {"K\x94nigssee", "Z\x81rich \x84\x8E\x99\x9A\xE1", "Königssee, Zürich äÄÖÜß"},
      {byteRange(0x00, 0x1F) + "\x7F", byteRange(0x20, 0x7E),
       [] {
         std::string controls;
         for (int i = 0; i < 33; ++i) controls += R;
         return controls;
       }() +
           ", " +
           " !\"#$%&amp;'()*+,-./0123456789:;&lt;=&gt;?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
           "abcdefghijklmnopqrstuvwxyz{|}~"},
      {byteRange(0x80, 0xBF), byteRange(0xC0, 0xFF),
       "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐, "
       "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xC2\xA0"},
      {"\x8E & <\x99>",
       "Stra\xE1"
       "e\r\n\t",
       "Ä &amp; &lt;Ö&gt;, Straße" + R + R + R},
      {"", "\xFF\x94", ", \xC2\xA0ö"},
  };
  for (const auto& c : cases) {
    Dive dive;
    dive.place = c.first;
    dive.placeDetail = c.second;
    const auto lines = convertedLines(dive);
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[13], "    <place>" + c.place + "</place>") << "first text " << c.first;
    EXPECT_EQ(lines[14].substr(0, 16), "    <date><year>");  // no line was split
  }
}

// The typed name is read as UTF-8: each maximal ill-formed subsequence gives
// one U+FFFD, then characters XML may not hold do too, then "--" is broken up.
TEST(CommentText, TypedNameIsWellFormedUtf8InTheDiveComment) {
  const struct {
    std::string typed;
    std::string path;  // as it stands in the comment
  } cases[] = {
      {"Tauchgänge 2024", "Tauchgänge 2024.log"},
      {"Tauchg\xE4nge caf\xE9\xFC", "Tauchg" + R + "nge caf" + R + R + ".log"},  // Latin-1
      {"a\xE2\x82x", "a" + R + "x.log"},                                         // cut 3-byte
      {"a\xF0\x9F\x90", "a" + R + ".log"},                                       // cut 4-byte
      {"\xED\xA0\x80z", R + R + R + "z.log"},                                    // surrogate
      {"fish \xF0\x9F\x90\xA0", "fish \xF0\x9F\x90\xA0.log"},                    // U+1F420
      {"\xC0\xAF\xF4\x90\x80\x80\x80", R + R + R + R + R + R + R + ".log"},  // overlong, too big
      {"a\x01"
       "b\x1B[0m\tc\x7F",
       "a" + R + "b" + R + "[0m" + R + "c" + R + ".log"},                   // controls
      {"\xEF\xBF\xBE\xEF\xBF\xBF|\xEF\xBF\xBD", R + R + "|" + R + ".log"},  // U+FFFE, U+FFFF
      {"nel\xC2\x85", "nel\xC2\x85.log"},  // U+0085 is allowed in XML 1.0
      {"a--\x80-b---", "a- -" + R + "-b- - -.log"},
      // the first and last character of each encoded length, and either side of the surrogates
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF.log"},
      {"\xE0\x9F\xBF\xF0\x8F\xBF\xBF\xC1\xBF",
       R + R + R + R + R + R + R + R + R + ".log"},  // overlong at each edge
  };
  for (const auto& c : cases) {
    const auto lines = convertedLines(Dive{}, c.typed);
    ASSERT_GT(lines.size(), 12u) << c.typed;
    EXPECT_EQ(lines[12], "    <!-- dive 1 out of 1 contained in " + c.path + " -->") << c.typed;
  }
}

}  // namespace
}  // namespace kolvenbrisander
