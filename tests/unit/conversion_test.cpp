/*
 * Runs whole conversions in memory and compares the documents they leave, in full or line by line.
 * Each test puts the typed name and a built logbook into an InMemoryRun, runs it, and then reads
 * the document from the run's files. One mixed logbook is held against committed golden files in
 * both document kinds; the other tests spell out the frame or the lines they care about. The exit
 * code is asserted before the document is read, because several tests dereference the document
 * without testing that it exists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "document_lines.hpp"
#include "driver/version.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;
using test_support::Sample;

// The date and time must be those of the clock an InMemoryRun starts with, since the zero-dive
// test sets none. Their single digits, 7.3 and 9:5, also pin that no leading zero is written.
const std::string kFrameHead =
    "<profile udcf=\"1\">\r\n"
    "<!-- Conversion from Aladin logfile to UDCF by Kolvenbrisander-" +
    std::string(kVersionText) +
    " -->\r\n"
    "<!-- Author : Ostrevane -->\r\n"
    "<!-- Date : 7.3.2004, Time : 9:5 -->\r\n"
    "<units>metric</units>\r\n"
    "<device>\r\n"
    "  <vendor>Uwatec</vendor>\r\n"
    "  <model>Aladin Air X</model>\r\n"
    "  <version>1</version>\r\n"
    "</device>\r\n"
    "<repgroup>\r\n";
const std::string kFrameTail = "</repgroup>\r\n</profile>\r\n";

// A file that cannot be opened gives an empty string, which expectGolden reports as missing.
// Binary mode keeps the CR LF line ends as they are on every platform.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Compares with a committed expected file; KOLVEN_UPDATE_GOLDEN=1 rewrites it
// (to be reviewed by hand before it is committed). The files are the bytes of
// a real run and so name the version they were made with: a new version
// rewrites them.
void expectGolden(const std::string& actual, const std::string& name) {
  const std::string path = std::string(KOLVEN_GOLDEN_DIR) + "/" + name;
  if (std::getenv("KOLVEN_UPDATE_GOLDEN") != nullptr) {
    // The stream is a temporary and is closed at the end of this statement, so the read below
    // already gets the new bytes.
    std::ofstream(path, std::ios::binary) << actual;
  }
  const std::string expected = readFile(path);
  // ASSERT leaves only this helper; the calling test goes on with its next check.
  ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
  EXPECT_EQ(actual, expected) << "differs from " << path << "; this build is version "
                              << kVersionText;
}

// Five dives: two with full profiles, one without, one whose profile has no
// sample, and one with values far outside any real dive.
std::string mixedLogbook() {
  Dive reef;
  reef.dayNumber = 144436;  // 1995-06-15
  reef.startMinutes = 554;
  // XML reserves &, < and >, so the golden documents pin how such a name is written.
  reef.place = "Cala & <Iris>";
  reef.placeDetail = "Ibiza";
  reef.altitudeFlags = 0x02;
  reef.surfaceIntervalInfinite = true;
  // This and the -250 and 550 further down are 21.5, -2.5 and 5.5 degrees, each halfway between
  // whole degrees, so a change in rounding halves shows on both sides of zero.
  reef.temperatureHundredths = 2150;
  reef.pressureHundredths = 15300;
  reef.samples = test_support::plausibleProfile(12, 18.0, 3);
  reef.samples[5].deco = true;
  reef.samples[6].workload = 0x06;

  Dive noProfile;
  noProfile.dayNumber = 144437;
  noProfile.place = "Hafen";
  noProfile.hasProfile = false;
  noProfile.skippedBytes = "\x12\x34";

  Dive shortOne;
  shortOne.dayNumber = 144301;  // 1995-01-31
  shortOne.startMinutes = 1439;
  shortOne.profileLengthWord = 19;
  shortOne.rawSampleArea = "";
  shortOne.tissues = {9, 0, 255, 5, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 254, 77, 88};

  Dive odd;
  odd.dayNumber = 146100;  // 2000-01-04
  odd.startMinutes = -1;
  odd.place = "";
  odd.placeDetail = "Nord";
  odd.altitudeFlags = 0x08;
  // Read as a signed 16-bit number this is -256.
  odd.surfaceInterval = 0xFF00;
  odd.temperatureHundredths = -250;
  odd.pressureHundredths = -550;
  odd.countedSkips = {"a", "bc", "def"};
  odd.samples = {Sample{}, Sample{.depthCode = 8}, Sample{.depthCode = 1023, .rbt = true}};

  Dive lake;
  lake.dayNumber = 146628;  // 2001-06-15
  lake.startMinutes = 14 * 60 + 5;
  lake.place = "Walchensee";
  lake.altitudeFlags = 0x04;
  lake.surfaceInterval = 75;
  lake.temperatureHundredths = 550;
  lake.pressureHundredths = 5099;
  lake.samples = test_support::plausibleProfile(10, 9.5, 8);  // 24 bytes: ends on a long group
  lake.profileLengthWord = 41;
  return LogbookBuilder().add(reef).add(noProfile).add(shortOne).add(odd).add(lake).build();
}

// Without arguments the run speaks German and writes UDCF, hence the "de" in the transcript's
// name.
TEST(Conversion, MixedLogbookMatchesItsGoldenDocumentAndTranscript) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = mixedLogbook();
  ASSERT_EQ(run.run(), 0) << run.console.screen;
  expectGolden(*run.file("dives.udc"), "mixed.udc");
  expectGolden(run.console.screen, "mixed.de.transcript");
  EXPECT_EQ(run.console.diagnostics, "");
}

// The same logbook's UDDF document, converted at the same fixed moment.
TEST(Conversion, MixedLogbookMatchesItsGoldenUddfDocument) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = mixedLogbook();
  ASSERT_EQ(run.run({}, uddf::kDocumentKind), 0) << run.console.screen;
  expectGolden(*run.file("dives.uddf"), "mixed.uddf");
}

// The old document is far longer than the new one, so comparing the whole text shows that none of
// its tail survives. The frame has 11 head lines and 2 tail lines, 13 in all.
TEST(Conversion, ZeroDivesGiveTheBareFrame) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = LogbookBuilder().trailing("bytes after the last record").build();
  run.files.files["dives.udc"] = std::string(10000, 'x');  // an older, longer document
  ASSERT_EQ(run.run({"-e"}), 0);
  EXPECT_EQ(*run.file("dives.udc"), kFrameHead + kFrameTail);
  EXPECT_EQ(test_support::documentLines(*run.file("dives.udc")).size(), 13u);
}

// The numbers here need no padding; they pin the order day, month, year. The single-digit case
// stands in kFrameHead.
TEST(Conversion, ClockValuesAreWrittenWithoutPadding) {
  InMemoryRun run;
  run.clock = platform::FixedClock({1999, 12, 31, 23, 59});
  run.console.input = "dives\n";
  run.files.files["dives.log"] = LogbookBuilder().build();
  ASSERT_EQ(run.run({"-e"}), 0);
  EXPECT_NE(run.file("dives.udc")->find("\r\n<!-- Date : 31.12.1999, Time : 23:59 -->\r\n"),
            std::string::npos);
}

// XML forbids "--" inside a comment, so a space goes between neighbouring hyphens: "a---b-"
// becomes "a- - -b-". Only the comment changes; the files keep the name as typed.
TEST(Conversion, TypedPathIsQuotedSafelyInTheDiveComment) {
  const struct {
    std::string typed;
    std::string logbook;
    std::string document;
    std::string comment;
  } cases[] = {
      {"dives", "dives.log", "dives.udc", "    <!-- dive 1 out of 1 contained in dives.log -->"},
      {"dives.dat", "dives.dat", "dives.udc",
       "    <!-- dive 1 out of 1 contained in dives.dat -->"},
      {"old--logs/a---b-", "old--logs/a---b-.log", "old--logs/a---b-.udc",
       "    <!-- dive 1 out of 1 contained in old- -logs/a- - -b-.log -->"},
      {"x-->", "x-->.log", "x-->.udc", "    <!-- dive 1 out of 1 contained in x- ->.log -->"},
      // The text before the name ends in a space, so a leading pair is broken too.
      {"--dives", "--dives.log", "--dives.udc",
       "    <!-- dive 1 out of 1 contained in - -dives.log -->"},
  };
  for (const auto& c : cases) {
    InMemoryRun run;
    run.console.input = c.typed + "\n";
    run.files.files[c.logbook] = LogbookBuilder().add(Dive{}).build();
    ASSERT_EQ(run.run({"-e"}), 0) << c.typed;
    // A missing document becomes an empty one here, so the comparison fails with a readable text
    // instead of dereferencing nothing.
    EXPECT_EQ(test_support::lineStartingWith(run.file(c.document).value_or(""), "    <!-- dive "),
              c.comment);
  }
}

TEST(Conversion, DiveElementLinesForTheOddValues) {
  Dive dive;
  dive.startMinutes = -32768;
  dive.surfaceInterval = 0x8000;
  dive.temperatureHundredths = 32767;
  dive.pressureHundredths = 32767;  // 327 bar left: more than the tank's start
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = LogbookBuilder().add(dive).build();
  ASSERT_EQ(run.run({"-e"}), 0);
  const std::string document = *run.file("dives.udc");
  // Division truncates toward zero: -32768 minutes are -546 hours (-32760 minutes) and -8 minutes,
  // so both parts are negative.
  EXPECT_EQ(test_support::lineStartingWith(document, "    <time>"),
            "    <time><hour>-546</hour><minute>-8</minute></time>");
  EXPECT_EQ(test_support::lineStartingWith(document, "    <surfaceinterval>"),
            "    <surfaceinterval>-32768.0</surfaceinterval>");
  // 327.67 degrees round up to 328, while the pressure below drops its fraction: 327.67 bar count
  // as 327, times 100000.
  EXPECT_EQ(test_support::lineStartingWith(document, "    <temperature>"),
            "    <temperature>328.0</temperature>");
  EXPECT_EQ(test_support::lineStartingWith(document, "          <pend>"),
            "          <pend>32700000.0</pend>");
}

}  // namespace
}  // namespace kolvenbrisander
