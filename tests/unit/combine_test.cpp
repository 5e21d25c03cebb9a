// Several logbooks as one: the dive records the scan finds and the list of
// distinct dives in the order of their start.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "combine/combine.hpp"
#include "combine_fixture.hpp"
#include "logbook_builder.hpp"

namespace kolvenbrisander {
namespace {

using combine::DiveSummary;
using combine::ListedDive;
using combine::LogbookScan;
using namespace test_support;

TEST(LogbookScan, EachDiveRecordItsBytesStartDurationAndDepth) {
  Dive first = withoutProfile(diveAt(144436, 9, 14, "Hafen"));
  Dive second = diveAt(144437, 23, 59, "Riff");
  second.placeDetail = "Nord";
  second.startMinutes = 1500;  // a time word past midnight: 01:00 the next day
  // The silent first group is the deepest: it counts neither for depth nor duration.
  second.samples = {depth(900), depth(100), depth(250), depth(40)};
  Dive third = diveAt(144440, 7, 5, "");
  // A sample area of 8 bytes by the length word: its last group is read whole, 10 bytes.
  third.rawSampleArea = test_support::sampleAreaBytes({depth(1), depth(2), depth(3), depth(4)});
  third.profileLengthWord = 19 + 8;
  LogbookBuilder builder;
  builder.add(first).add(second).add(third);
  const std::vector<test_support::DiveOffsets> offsets = builder.offsets();

  const LogbookScan logbook = scan(builder.build());
  EXPECT_EQ(logbook.diveCount, 3);
  EXPECT_FALSE(logbook.endedInDive.has_value());
  ASSERT_EQ(logbook.dives.size(), 3u);
  const DiveSummary& a = logbook.dives[0];
  const DiveSummary& b = logbook.dives[1];
  const DiveSummary& c = logbook.dives[2];
  EXPECT_EQ(a.recordStart, 12u);
  EXPECT_EQ(a.recordEnd, offsets[0].end);
  // The 0xA0 that ends the dive without profile is the next record's first lead byte.
  EXPECT_EQ(b.recordStart, offsets[1].start - 1);
  EXPECT_EQ(b.recordEnd, offsets[1].end);
  EXPECT_EQ(c.recordStart, offsets[2].start);
  EXPECT_EQ(c.recordEnd, offsets[2].lengthWord + 2 + 19 + 10);

  EXPECT_EQ((std::vector<int>{a.number, b.number, c.number}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ((std::vector<bool>{a.profile, b.profile, c.profile}),
            (std::vector<bool>{false, true, true}));
  EXPECT_EQ(combine::startText(a), "1995-06-15T09:14");
  EXPECT_EQ(combine::startText(b), "1995-06-17T01:00");
  EXPECT_EQ(b.place, "Riff, Nord");
  EXPECT_EQ(b.samples, 3u);
  EXPECT_EQ(b.durationSeconds(), 60u);
  EXPECT_EQ(b.greatestDepthCode, 250);
  EXPECT_EQ(c.samples, 3u);
  EXPECT_EQ(c.greatestDepthCode, 4);
  for (const DiveSummary& dive : logbook.dives) {
    EXPECT_FALSE(dive.cut);
  }
}

TEST(LogbookScan, WhatACutDiveStillTells) {
  Dive first = withProfile(diveAt(144436, 9, 14, "Wrack"), 20, 12, 1);
  Dive second = diveAt(144438, 10, 30, "Riff");  // one counted text, P = D + 11, Q = D + 12
  second.samples = {depth(0), depth(64), depth(128), depth(64)};
  LogbookBuilder builder;
  builder.add(first).add(second);
  const std::string bytes = builder.build();
  const test_support::DiveOffsets cut = builder.offsets()[1];
  const std::size_t day = cut.start + 2;  // D: after both lead bytes

  struct Case {
    const char* what;
    std::size_t length;
    bool startKnown;
    bool placeKnown;
  };
  const Case cases[] = {
      {.what = "in the lead bytes",
       .length = cut.start + 1,
       .startKnown = false,
       .placeKnown = false},
      {.what = "in the time word", .length = day + 5, .startKnown = false, .placeKnown = false},
      {.what = "after the time word", .length = day + 6, .startKnown = true, .placeKnown = false},
      {.what = "in the second place text's count",
       .length = day + 11,
       .startKnown = true,
       .placeKnown = false},
      {.what = "after both place texts, before the altitude flags",
       .length = day + 12,
       .startKnown = true,
       .placeKnown = true},
      {.what = "after the altitude flags",
       .length = day + 13,
       .startKnown = true,
       .placeKnown = true},
      {.what = "in the samples",
       .length = bytes.size() - 1,
       .startKnown = true,
       .placeKnown = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LogbookScan logbook = scan(bytes.substr(0, c.length));
    ASSERT_EQ(logbook.dives.size(), 2u);
    EXPECT_EQ(logbook.endedInDive, std::optional<std::uint16_t>(2));
    EXPECT_FALSE(logbook.dives[0].cut);
    const DiveSummary& dive = logbook.dives[1];
    EXPECT_TRUE(dive.cut);
    EXPECT_EQ(dive.recordStart, cut.start);
    EXPECT_EQ(dive.recordEnd, c.length);
    EXPECT_EQ(dive.startKnown, c.startKnown);
    EXPECT_EQ(dive.placeKnown, c.placeKnown);
    if (c.startKnown) {
      EXPECT_EQ(combine::startText(dive), "1995-06-17T10:30");
    }
    EXPECT_EQ(dive.place, c.placeKnown ? "Riff" : "");
  }

  const LogbookScan header = scan(bytes.substr(0, 11));
  EXPECT_EQ(header.endedInDive, std::optional<std::uint16_t>(0));
  EXPECT_TRUE(header.dives.empty());
}

// A row as "start | whole copies | cut copies | the copy written | number".
std::string describe(const std::vector<LogbookScan>& scans, const ListedDive& row) {
  const auto copyName = [&scans](combine::DiveCopy copy) {
    return std::string(kLogbookNames[copy.logbook]) + " " +
           std::to_string(scans[copy.logbook].dives[copy.dive].number);
  };
  const auto names = [&copyName](const std::vector<combine::DiveCopy>& copies) {
    std::string text;
    for (const combine::DiveCopy copy : copies) {
      text += (text.empty() ? "" : ", ") + copyName(copy);
    }
    return text.empty() ? std::string("-") : text;
  };
  const DiveSummary& chosen = scans[row.chosen.logbook].dives[row.chosen.dive];
  return combine::startText(chosen) + " | " + names(row.copies) + " | " + names(row.cutCopies) +
         " | " + copyName(row.chosen) + " | " + std::to_string(row.documentNumber);
}

TEST(DiveList, EachDistinctDiveOnceInTheOrderOfItsStart) {
  const ThreeLogbooks three;
  const std::vector<LogbookScan> scans = three.scans();
  std::vector<std::string> rows;
  for (const ListedDive& row : combine::listDives(scans)) {
    rows.push_back(describe(scans, row));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "1995-06-12T15:00 | later 1 | - | later 1 | 1",
                      // The same start, another greatest depth: two dives, in
                      // the order in which they first appear.
                      "1995-06-15T09:14 | first 1, cut 1 | - | first 1 | 2",
                      "1995-06-15T09:14 | later 4 | - | later 4 | 3",
                      // Without profile: in the list, in no document.
                      "1995-06-16T10:00 | first 2, cut 2 | - | first 2 | 0",
                      // The copies differ in the place: the longer is written.
                      "1995-06-17T11:30 | first 3, cut 3, later 2 | - | cut 3 | 4",
                      // Cut in one logbook, whole in another: the whole one is written.
                      "1995-06-20T08:00 | later 3 | cut 4 | later 3 | 5",
                      // Whole nowhere: listed, in no document.
                      "1995-06-24T07:45 | - | later 5 | later 5 | 0",
                  }));
}

// A profile of `samples` samples at one depth after the silent first group:
// it lasts samples x 20 s.
Dive levelDive(int hour, int minute, int samples, int depthCode) {
  Dive dive = diveAt(144436, hour, minute, "Riff");
  dive.samples.assign(static_cast<std::size_t>(samples) + 1, depth(depthCode));
  dive.samples.front() = depth(0);
  return dive;
}

TEST(DiveList, WholeDivesAreOneDiveOnlyWhereStartDurationAndDepthAgree) {
  // 64: 10.0 m; 30 samples: 600 s.
  const Dive dive = levelDive(9, 14, 30, 64);
  struct Case {
    const char* what;
    std::vector<std::vector<Dive>> logbooks;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {.what = "the same dive in two logbooks",
       .logbooks = {{dive}, {dive}},
       .rows = {"1995-06-15T09:14 | first 1, cut 1 | - | first 1 | 1"}},
      // Two divers' logbooks of one dive: a buddy's dive is a dive of its own.
      {.what = "same start and depth, another duration",
       .logbooks = {{dive}, {levelDive(9, 14, 33, 64)}},
       .rows = {"1995-06-15T09:14 | first 1 | - | first 1 | 1",
                "1995-06-15T09:14 | cut 1 | - | cut 1 | 2"}},
      {.what = "two dives of one day",
       .logbooks = {{levelDive(9, 0, 30, 64), levelDive(14, 0, 30, 64)}},
       .rows = {"1995-06-15T09:00 | first 1 | - | first 1 | 1",
                "1995-06-15T14:00 | first 2 | - | first 2 | 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LogbookScan> scans;
    for (const std::vector<Dive>& dives : c.logbooks) {
      LogbookBuilder builder;
      for (const Dive& d : dives) {
        builder.add(d);
      }
      scans.push_back(scan(builder.build()));
    }
    std::vector<std::string> rows;
    for (const ListedDive& row : combine::listDives(scans)) {
      rows.push_back(describe(scans, row));
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(DiveList, DivesWithoutProfileAreOneDiveOnlyWhereStartAndPlaceAgree) {
  // Two divers' logbooks of one trip: the same minute, at two places and at one.
  const Dive reef = withoutProfile(diveAt(144436, 9, 14, "Riff"));
  const Dive harbour = withoutProfile(diveAt(144436, 9, 14, "Hafen"));
  const Dive wreck = withoutProfile(diveAt(144437, 11, 0, "Wrack"));
  const std::vector<LogbookScan> scans = {scan(LogbookBuilder().add(reef).add(wreck).build()),
                                          scan(LogbookBuilder().add(harbour).add(wreck).build())};
  std::vector<std::string> rows;
  for (const ListedDive& row : combine::listDives(scans)) {
    rows.push_back(describe(scans, row));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "1995-06-15T09:14 | first 1 | - | first 1 | 0",
                      "1995-06-15T09:14 | cut 1 | - | cut 1 | 0",
                      "1995-06-16T11:00 | first 2, cut 2 | - | first 2 | 0",
                  }));
}

TEST(DiveList, CutCopiesOfOneStartShareARowAndADiveCutBeforeItsStartHasNone) {
  const Dive dive = withProfile(diveAt(144436, 9, 14, "Riff"), 30, 10, 1);
  // keep: the logbook's bytes kept, 0 for all but its last 10 (inside the
  // samples); 15 ends in the day number, before the start is known.
  const auto logbook = [&dive](std::size_t keep) {
    const std::string bytes = LogbookBuilder().add(dive).build();
    return scan(bytes.substr(0, keep == 0 ? bytes.size() - 10 : keep));
  };
  const std::string whole = LogbookBuilder().add(dive).build();
  struct Case {
    const char* what;
    std::vector<LogbookScan> scans;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {.what = "whole nowhere",
       .scans = {logbook(15), logbook(0), logbook(0)},
       .rows = {"1995-06-15T09:14 | - | cut 1, later 1 | cut 1 | 0"}},
      // Nothing says that the dive cut before its start is not the whole one.
      {.what = "whole in another logbook",
       .scans = {scan(whole), logbook(15)},
       .rows = {"1995-06-15T09:14 | first 1 | - | first 1 | 1"}},
      {.what = "alone", .scans = {logbook(15)}, .rows = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rows;
    for (const ListedDive& row : combine::listDives(c.scans)) {
      rows.push_back(describe(c.scans, row));
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(CombinedLogbook, NoneWithoutADiveWithProfileAndNoneBeyondTheMostAHeaderCounts) {
  const std::vector<LogbookScan> noProfile = {
      scan(LogbookBuilder().add(withoutProfile(diveAt(144436, 9, 0, "A"))).build())};
  EXPECT_FALSE(combine::planCombinedLogbook(noProfile, combine::listDives(noProfile)));

  for (const std::uint32_t count : {combine::kMostDives, combine::kMostDives + 1}) {
    SCOPED_TRACE(count);
    std::vector<LogbookScan> scans(1);
    for (std::uint32_t i = 0; i < count; ++i) {
      DiveSummary dive;
      dive.number = static_cast<std::uint16_t>(i + 1);
      dive.dayNumber = i;
      dive.profile = true;
      dive.recordStart = 12 + i;
      dive.recordEnd = 13 + i;
      scans[0].dives.push_back(dive);
    }
    const auto plan = combine::planCombinedLogbook(scans, combine::listDives(scans));
    ASSERT_EQ(plan.has_value(), count == combine::kMostDives);
    if (!plan) {
      continue;
    }
    EXPECT_EQ(plan->diveCount, count);
    EXPECT_EQ(plan->header[5], 0xFF);
    EXPECT_EQ(plan->header[6], 0xFF);
    EXPECT_EQ(plan->size, 12u + count);
  }
}

TEST(DiveTexts, StartDepthAndPlaceAsTheDocumentsShowThem) {
  DiveSummary dive;
  dive.dayNumber = 144436;
  dive.startMinutes = -1;
  EXPECT_EQ(combine::startText(dive), "1995-06-14T23:59");
  dive.startMinutes = 1439;
  EXPECT_EQ(combine::startText(dive), "1995-06-15T23:59");

  // Halfway away from zero, as the documents round: 8 x 0.15625 = 1.25.
  EXPECT_EQ(combine::depthText(8), "1.3");
  EXPECT_EQ(combine::depthText(64), "10.0");
  EXPECT_EQ(combine::depthText(1023), "159.8");

  EXPECT_EQ(combine::placeText("K\x94nigssee"), "K\xC3\xB6nigssee");
  EXPECT_EQ(combine::placeText("Rock & <Roll> &amp;"), "Rock & <Roll> &amp;");
  EXPECT_EQ(combine::placeText("A\x01"), "A\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kolvenbrisander
