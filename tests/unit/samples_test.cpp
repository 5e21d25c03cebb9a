/*
 * Converts logbooks built in memory and compares the sample lines of the document with what was
 * put in. The tests cover how the length word bounds the profile, how a dive without a profile is
 * skipped, how depth, alarms and workload become one line, and how long profiles survive block
 * limits and short reads. Groups come in a repeating pattern of one long (3 bytes) and two short
 * (2 bytes), and the first group yields no line. Several tests place a marker dive behind the one
 * under test to show where reading resumed.
 */
#include <gtest/gtest.h>

#include <string>

#include "document_lines.hpp"
#include "expected_output.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;
using test_support::Sample;

struct Converted {
  int exitCode;
  std::string screen;
  std::string document;
};

Converted convert(const std::string& logbook) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = logbook;
  run.run({"-e"});
  return {run.exitCode, run.console.screen, run.file("dives.udc").value_or("<no document>")};
}

// A dive whose date shows whether the reader stayed aligned with the records.
Dive marker() {
  Dive dive;
  dive.dayNumber = 146628;  // 2001-06-15
  dive.place = "marker";
  return dive;
}

// Groups are read until the length word minus 19 bytes is reached, and a group once begun is read
// whole. For 23 that is 4 bytes: a long and a short group, 5 bytes, of which the first is silent,
// so one line. For 41 it is 22 bytes, which takes ten groups, 24 bytes and nine lines.
TEST(ProfileLength, DecidesHowManyGroupsAreReadAndTheLastIsReadWhole) {
  const struct {
    std::uint16_t lengthWord;
    std::size_t areaBytes;  // what the converter must consume
    std::size_t sampleLines;
  } cases[] = {{1, 0, 0},  {18, 0, 0}, {19, 0, 0},  {20, 3, 0},  {22, 3, 0},
               {23, 5, 1}, {26, 7, 2}, {40, 21, 8}, {41, 24, 9}, {42, 24, 9}};
  for (const auto& c : cases) {
    Dive dive;
    dive.profileLengthWord = c.lengthWord;
    std::vector<Sample> samples(16, Sample{.depthCode = 64});
    // The area is cut to exactly the bytes the converter must consume. One byte read too many or
    // too few would misplace the marker dive that follows.
    dive.rawSampleArea = test_support::sampleAreaBytes(samples).substr(0, c.areaBytes);
    const Converted out = convert(LogbookBuilder().add(dive).add(marker()).build());
    ASSERT_EQ(out.exitCode, 0) << "length " << c.lengthWord << ": " << out.screen;
    const auto samplesPerDive = test_support::sampleLinesPerDive(out.document);
    ASSERT_EQ(samplesPerDive.size(), 2u);
    EXPECT_EQ(samplesPerDive[0].size(), c.sampleLines) << "length " << c.lengthWord;
    EXPECT_NE(
        out.document.find("<place>marker</place>\r\n    <date><year>2001</year><month>6</month>"
                          "<day>15</day></date>"),
        std::string::npos)
        << "the next dive starts right after " << c.areaBytes << " sample bytes, length "
        << c.lengthWord;
  }
}

// The length word is taken as signed, so 0x8000 and above are negative. The skipped dive is left
// out of the document, yet the numbering does not close up: the marker remains dive 2 out of 2.
TEST(ProfileLength, ZeroOrNegativeMeansNoProfileAndTheScanStopsAtTheFirstA0) {
  for (const std::uint16_t word : {0x0000, 0x8000, 0x8010, 0xFFFF}) {
    Dive skipped;
    skipped.hasProfile = false;
    skipped.profileLengthWord = word;
    skipped.skippedBytes = std::string("\x01\x02\x03", 3);
    const Converted out = convert(LogbookBuilder().add(skipped).add(marker()).build());
    ASSERT_EQ(out.exitCode, 0) << word;
    EXPECT_NE(out.screen.find("   reading    1. dive ---  no dive profile data !\n"),
              std::string::npos);
    EXPECT_EQ(test_support::sampleLinesPerDive(out.document).size(), 1u) << "only the marker dive";
    EXPECT_NE(out.document.find("<!-- dive 2 out of 2"), std::string::npos);
    EXPECT_EQ(out.document.find("<!-- dive 1 out of 2"), std::string::npos);
  }
}

TEST(ProfileLength, AnA0InsideASkippedDiveResynchronisesThere) {
  // The scan ends at the first 0xA0 after the length word, here the very next
  // byte, and the bytes after it are read as the next record, second lead byte
  // first. What the skipped record really held after that is never looked at.
  Dive skipped;
  skipped.hasProfile = false;
  const std::string logbook = LogbookBuilder()
                                  .add(skipped)
                                  .add(marker())
                                  .trailing(std::string("\x22\xA0\x33 rest of the old record"))
                                  .build();
  const Converted out = convert(logbook);
  ASSERT_EQ(out.exitCode, 0);
  EXPECT_NE(out.document.find("<place>marker</place>"), std::string::npos);
}

// A depth is the code times 5/32 m: code 24 is 3.75 and becomes " 3.8", code 64 is 10.0. The text
// grows beyond four characters when needed, as for 100.0.
TEST(Samples, DepthTextsRoundTiesAwayFromZero) {
  const struct {
    int code;
    std::string text;
  } cases[] = {{0, " 0.0"},  {1, " 0.2"},    {8, " 1.3"},    {24, " 3.8"},
               {64, "10.0"}, {640, "100.0"}, {1023, "159.8"}};
  Dive dive;
  dive.samples.push_back(Sample{.depthCode = 999});  // the silent first group
  for (const auto& c : cases) {
    dive.samples.push_back(Sample{.depthCode = c.code});
  }
  const Converted out = convert(LogbookBuilder().add(dive).build());
  ASSERT_EQ(out.exitCode, 0);
  const auto lines = test_support::sampleLinesPerDive(out.document).at(0);
  // Has to stop the test on a mismatch, because the loop indexes the table by the number of lines
  // found.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "      <d>" + cases[i].text + "</d>") << "code " << cases[i].code;
  }
}

TEST(Samples, TheFirstGroupIsNeverWritten) {
  Dive dive;
  // The silent group carries the largest depth and each mark, so any part of it that leaked into
  // the document would show.
  dive.samples = {Sample{.depthCode = 1023,
                         .rbt = true,
                         .ascent = true,
                         .deco = true,
                         .breath = true,
                         .workload = 7},
                  Sample{.depthCode = 32}};
  const Converted out = convert(LogbookBuilder().add(dive).build());
  const auto lines = test_support::sampleLinesPerDive(out.document).at(0);
  EXPECT_EQ(lines, std::vector<std::string>{"      <d> 5.0</d>"});
}

TEST(Samples, EveryAlarmAndWorkloadCombinationInItsFixedOrder) {
  // All 16 alarm sets, each in a long group with every workload byte of the
  // low three bits, and in a short group (which has no workload byte).
  Dive dive;
  dive.samples.push_back(Sample{});
  // The four low bits of the counter are the four alarms: 5 sets rbt and deco. Sixteen values thus
  // give each set once.
  for (int alarms = 0; alarms < 16; ++alarms) {
    for (const std::uint8_t workload : {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0xF8}) {
      dive.samples.push_back(Sample{.depthCode = 13,
                                    .rbt = (alarms & 1) != 0,
                                    .ascent = (alarms & 2) != 0,
                                    .deco = (alarms & 4) != 0,
                                    .breath = (alarms & 8) != 0,
                                    .unusedBits = 0x21,
                                    .workload = workload});
    }
  }
  const Converted out = convert(LogbookBuilder().add(dive).build());
  ASSERT_EQ(out.exitCode, 0);
  EXPECT_EQ(test_support::sampleLinesPerDive(out.document).at(0),
            test_support::expectedSampleLines(dive.samples));
}

TEST(Samples, AllMarksTogetherMakeOneLine) {
  Dive dive;
  dive.samples = {Sample{}, Sample{}, Sample{}, Sample{}};  // long, short, short, then long
  // Index 3 starts the second round of the pattern and is the first written group that has a
  // workload byte. Its line is the last one, which back() picks out below.
  dive.samples[3] = Sample{
      .depthCode = 64, .rbt = true, .ascent = true, .deco = true, .breath = true, .workload = 0x07};
  const Converted out = convert(LogbookBuilder().add(dive).build());
  EXPECT_EQ(test_support::sampleLinesPerDive(out.document).at(0).back(),
            "      <d>10.0</d><alarm>rbt</alarm><alarm>ascent</alarm><alarm>deco</alarm>"
            "<alarm>breath</alarm><work>1</work>");
}

}  // namespace
}  // namespace kolvenbrisander

namespace kolvenbrisander {
namespace {

TEST(LongProfiles, ConvertAlikeAcrossReadBlocksAndShortReads) {
  // Three dives of nearly 32767 profile bytes: the profiles cross the
  // reader's 64 KiB blocks, and a pipe-like input delivers a few bytes a read.
  LogbookBuilder builder;
  std::vector<std::vector<std::string>> expected;
  for (int i = 0; i < 3; ++i) {
    Dive dive;
    // The largest profile has 14014 groups, or 32700 bytes. With the 19 added, its length word
    // stays below 32768, where it would turn negative and mean a dive without a profile.
    dive.samples =
        test_support::plausibleProfile(14000 + 7 * i, 30.0 + 20 * i, static_cast<unsigned>(i));
    // 97 leaves a remainder of 1 when divided by 3, so the marked samples fall on long and short
    // groups in turn.
    for (std::size_t k = 0; k < dive.samples.size(); k += 97) {
      dive.samples[k].rbt = dive.samples[k].deco = true;
      dive.samples[k].workload = static_cast<std::uint8_t>(k % 8);
    }
    expected.push_back(test_support::expectedSampleLines(dive.samples));
    builder.add(dive);
  }
  const std::string logbook = builder.build();
  // Makes sure that the logbook really reaches past the first 64 KiB block; shorter profiles would
  // let the test pass without crossing it.
  ASSERT_GT(logbook.size(), 65536u + 16384u);

  std::string firstDocument;
  // 0 leaves the read size at its default and must come first, because its document is the
  // reference for the rest. The small sizes split words and groups between two reads, and 4099
  // does not divide a block evenly.
  for (const std::size_t chunk : {0u, 1u, 2u, 3u, 7u, 4099u}) {
    InMemoryRun run;
    run.console.input = "dives\n";
    run.files.files["dives.log"] = logbook;
    if (chunk != 0) {
      run.files.readChunk = chunk;
    }
    ASSERT_EQ(run.run({"-e"}), 0) << "chunk " << chunk;
    const std::string document = *run.file("dives.udc");
    if (chunk == 0) {
      firstDocument = document;
      const auto samples = test_support::sampleLinesPerDive(document);
      ASSERT_EQ(samples.size(), expected.size());
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // The reference document is itself compared with the expected samples, so the later runs
        // cannot merely agree on a wrong result.
        ASSERT_TRUE(test_support::sameLines(samples[i], expected[i]))
            << "samples of dive " << i + 1;
      }
    } else {
      ASSERT_TRUE(test_support::sameLines(document, firstDocument))
          << "reads of " << chunk << " bytes";
    }
  }
}

// Five dives of about 30000 profile bytes reach beyond the largest cut. The cuts lie at and around
// 65536 and 131072, where the missing byte is the last of a block or the first of the next. A cut
// at 65536 must be reported as 0001:0000, whether the input arrives in large reads or five bytes
// at a time.
TEST(LongProfiles, AnEndInsideALongProfileStopsAtTheMissingByte) {
  Dive dive;
  dive.samples = test_support::plausibleProfile(13000, 40.0, 9);
  const std::string logbook =
      LogbookBuilder().add(dive).add(dive).add(dive).add(dive).add(dive).build();
  for (const std::size_t cut : {65535u, 65536u, 65537u, 65538u, 70000u, 131071u, 131072u}) {
    for (const std::size_t chunk : {0u, 5u}) {
      InMemoryRun run;
      run.console.input = "dives\n";
      run.files.files["dives.log"] = logbook.substr(0, cut);
      if (chunk != 0) {
        run.files.readChunk = chunk;
      }
      EXPECT_EQ(run.run({"-e"}), 100) << cut;
      EXPECT_TRUE(run.console.screen.ends_with(test_support::expectedRuntimeError(100, cut)))
          << "cut " << cut << " chunk " << chunk;
      EXPECT_EQ(run.files.commits, 0);
    }
  }
}

}  // namespace
}  // namespace kolvenbrisander
