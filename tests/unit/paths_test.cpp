/*
 * Checks how the path typed by the user becomes the logbook's path and the document's path, and
 * how a file offset is written in error messages. derivePaths gets the typed text and a document
 * kind; the kind changes the document's extension and leaves the logbook path as it is.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {
namespace {

TEST(DerivePaths, TheLastDotOfTheFileNameDecides) {
  // Without a dot in the file name, both extensions are appended. With one, the logbook path stays
  // as typed and the document's extension replaces what follows the last dot, so "TAUCH." gives
  // "TAUCH.udc". Dots in directories do not count, after either kind of slash.
  const struct {
    std::string typed;
    std::string logbook;
    std::string udcf;
  } cases[] = {
      {"TAUCH", "TAUCH.log", "TAUCH.udc"},
      {"TAUCH.LOG", "TAUCH.LOG", "TAUCH.udc"},
      {"TAUCH.DAT", "TAUCH.DAT", "TAUCH.udc"},
      {"TAUCH.", "TAUCH.", "TAUCH.udc"},
      {"A.B.LOG", "A.B.LOG", "A.B.udc"},
      {"..\\LOGS\\TAUCH", "..\\LOGS\\TAUCH.log", "..\\LOGS\\TAUCH.udc"},
      {"C:\\V1.0\\TAUCH.LOG", "C:\\V1.0\\TAUCH.LOG", "C:\\V1.0\\TAUCH.udc"},
      {"logs.d/dives", "logs.d/dives.log", "logs.d/dives.udc"},
      {"../logs/.hidden", "../logs/.hidden", "../logs/.udc"},
      {"dives.2023.log", "dives.2023.log", "dives.2023.udc"},
      {"", ".log", ".udc"},
      {" dives ", " dives .log", " dives .udc"},
  };
  for (const auto& c : cases) {
    const DerivedPaths paths = derivePaths(c.typed, udcf::kDocumentKind);
    EXPECT_EQ(paths.logbookPath, c.logbook) << "typed: " << c.typed;
    EXPECT_EQ(paths.documentPath, c.udcf) << "typed: " << c.typed;
    // The same rule for UDDF, with its own extension.
    const DerivedPaths uddf = derivePaths(c.typed, uddf::kDocumentKind);
    EXPECT_EQ(uddf.logbookPath, c.logbook) << "typed: " << c.typed;
    // Turns the expected ".udc" into ".uddf": dropping the "c" leaves ".ud", and "df" completes
    // it.
    EXPECT_EQ(uddf.documentPath, c.udcf.substr(0, c.udcf.size() - 1) + "df")
        << "typed: " << c.typed;
  }
}

TEST(DerivePaths, KeepsLongNamesWhole) {
  const std::string name(300, 'x');
  const DerivedPaths paths = derivePaths(name, udcf::kDocumentKind);
  EXPECT_EQ(paths.logbookPath, name + ".log");
  EXPECT_EQ(paths.documentPath, name + ".udc");
}

TEST(ErrorLocation, IsTheOffsetInHexadecimalHighWordFirst) {
  EXPECT_EQ(errorLocation(0), "0000:0000");
  EXPECT_EQ(errorLocation(0x0B), "0000:000B");
  // Each 16-bit half is padded to four digits: 0x12 and 0xABCD.
  EXPECT_EQ(errorLocation(0x12ABCD), "0012:ABCD");
  EXPECT_EQ(errorLocation(0xFFFFFFFFu), "FFFF:FFFF");
}

}  // namespace
}  // namespace kolvenbrisander
