// The UDDF document of kolvenbrisander-uddf: valid against the UDDF 3.2.3
// schema, every value of every dive as the logbook gives it, and what
// Subsurface's UDDF import makes of it (its own stylesheet, run by xsltproc),
// and what both its imports make of the example's two documents.
// The schema and the stylesheets are third-party files beside the project
// (../shared); where they are missing the tests say so, and fail when
// KOLVEN_REQUIRE_ALL_TESTS is set, as in CI.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/version.hpp"
#include "in_memory_run.hpp"
#include "logbook/byte_reader.hpp"
#include "logbook_builder.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"
#include "xml_reading.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;
using test_support::Sample;
using namespace test_support::xml_reading;

const std::filesystem::path kUdcfStylesheet = KOLVEN_SUBSURFACE_UDCF_STYLESHEET;
const std::filesystem::path kExampleLogbook = KOLVEN_EXAMPLE_LOGBOOK;

// Keeps the whole run beside its document, so that a test can check the exit code and print the
// screen when a conversion fails. The document is empty when the run left no output file.
struct Conversion {
  InMemoryRun run;
  std::string document;
};

// Runs the program in memory: the logbook becomes dives.log, the console answers with "dives", and
// the document is read back under the kind's own extension. Nothing is asserted here, so callers
// check the exit code before they trust the text.
Conversion convert(const std::string& logbook, bool english, const DocumentKind& kind) {
  Conversion conversion;
  conversion.run.console.input = "dives\n";
  conversion.run.files.files["dives.log"] = logbook;
  // Without an argument the run speaks German, its default; "-e" switches it to English. The
  // language changes the wording of the notes.
  conversion.run.run(english ? std::vector<std::string>{"-e"} : std::vector<std::string>{}, kind);
  conversion.document = conversion.run.file("dives." + std::string(kind.extension)).value_or("");
  return conversion;
}

// English by default because the notes expected in the table of cases are English; the German
// tests pass false.
Conversion convertToUddf(const std::string& logbook, bool english = true) {
  return convert(logbook, english, uddf::kDocumentKind);
}

// A depth code counts 64ths of 10 m, which the document gives rounded to one decimal: 64 becomes
// 10.0, 100 becomes 15.6 (15.625), and 8 becomes 1.3 (1.25, rounded up).
Sample depth(int code) {
  Sample sample;
  sample.depthCode = code;
  return sample;
}

// One dive of the table and what its <dive> element must hold.
struct Case {
  const char* what;
  // The input. The fields after it are the expectations, written as the text the document must
  // hold, so "900.0" and "900" would not compare equal.
  Dive dive;
  std::string datetime;
  std::string surfaceInterval;  // "infinity" or the passed time in seconds
  std::string altitude;
  // In pascal: 15300000.0 is 153 bar. No case changes it from the value that valueCases() fills
  // in.
  std::string endPressure;
  // The lowest water temperature in kelvin: 295.15 is 22 degrees Celsius. Like the end pressure it
  // is the same in all cases.
  std::string kelvin;
  std::string site;                 // empty: no link
  std::vector<std::string> depths;  // every waypoint's, the fixed first 0.0 included
  std::vector<std::string> alarms;  // "divetime:alarm", in document order
  std::string greatestDepth;
  std::string notes;  // the notes' text in English; empty: no notes element
};

// Leaves the other fields at Dive's defaults, which the base expectations in valueCases() are
// written for.
Dive withSamples(std::vector<Sample> samples) {
  Dive dive;
  dive.samples = std::move(samples);
  return dive;
}

// Each case starts from the expectations for a default dive and changes just what it is about, in
// the input and the expectation together. The order counts: a case's index gives its dive's
// position in the document and, through diveNumberOf(), its logbook number.
std::vector<Case> valueCases() {
  std::vector<Case> cases;
  // Takes the name, the dive and a function that adjusts the finished base case. The function runs
  // before add returns, so it may hold references to the caller's locals.
  const auto add = [&cases](const char* what, Dive dive, auto&& adjust) {
    // The values stand in the order of Case's fields. Most of them are strings, so a field
    // inserted in the middle would shift the later ones without an error from the compiler.
    Case c{what,
           std::move(dive),
           "1995-06-15T09:14:00",
           "2700",
           "0.0",
           "15300000.0",
           "295.15",
           "",
           {"0.0", "10.0"},
           {},
           "10.0",
           ""};
    // Code 7 would be 1.1 m, but the base case expects 0.0 and 10.0: the first sample is silent,
    // and the document has a fixed 0.0 in its place.
    if (c.dive.samples.empty()) {
      c.dive.samples = {depth(7), depth(64)};
    }
    // Comes after the default samples are filled in, so that a case can take them away again. A
    // dive passed to add without samples would get the two defaults instead.
    adjust(c);
    cases.push_back(std::move(c));
  };
  // For a case that keeps the base expectations as they are.
  const auto same = [](Case&) {};
  // 1439 is 23 * 60 + 59, the last minute of the day.
  add("late start", Dive{}, [](Case& c) {
    c.dive.startMinutes = 1439;
    c.datetime = "1995-06-15T23:59:00";
  });
  // 1440 minutes are one full day, so the date must move on by one and the time start again at
  // 00:00.
  add("start past midnight", Dive{}, [](Case& c) {
    c.dive.startMinutes = 1440;
    c.datetime = "1995-06-16T00:00:00";
  });
  // The start word is signed: -1 must give the last minute of the day before, not a time far
  // ahead.
  add("start a minute before the day", Dive{}, [](Case& c) {
    c.dive.startMinutes = -1;
    c.datetime = "1995-06-14T23:59:00";
  });
  // 23 days are 33120 minutes; 33120 - 32768 leaves 352 minutes, which is 05:52. From 15 June, 23
  // days back is 23 May.
  add("the earliest start word", Dive{}, [](Case& c) {
    c.dive.startMinutes = -32768;  // 23 days back, then 05:52
    c.datetime = "1995-05-23T05:52:00";
  });
  // Day number 0 is 1 January 1600. Going 23 days back from it crosses into 1599, so the date
  // arithmetic must also work for days before the first.
  add("the earliest start on the first day", Dive{}, [](Case& c) {
    c.dive.dayNumber = 0;
    c.dive.startMinutes = -32768;
    c.datetime = "1599-12-09T05:52:00";
  });
  // 22 days are 31680 minutes; 32767 - 31680 leaves 1087 minutes, which is 18:07. The year has
  // five digits here, so a date field of fixed width would fail this case.
  add("the latest start word on the last day number", Dive{}, [](Case& c) {
    c.dive.dayNumber = 0xFFFFFF;  // 47534-06-16
    c.dive.startMinutes = 32767;  // 22 days on, then 18:07
    c.datetime = "47534-07-08T18:07:00";
  });
  // 146097 is the number of days in 400 Gregorian years, counted here from 1 January 1600. An
  // error in the leap year rule for 1700, 1800 or 1900 would move this date.
  add("the true calendar date of 1 January 2000", Dive{}, [](Case& c) {
    c.dive.dayNumber = 146097;
    c.dive.startMinutes = 0;
    c.datetime = "2000-01-01T00:00:00";
  });
  add("no earlier dive", Dive{}, [](Case& c) {
    c.dive.surfaceIntervalInfinite = true;
    c.surfaceInterval = "infinity";
  });
  // The word is a signed 16-bit count of minutes: 0xFF00 is -256, and -256 * 60 gives -15360
  // seconds. The base case's 2700 seconds are 45 minutes.
  add("a negative interval word", Dive{}, [](Case& c) {
    c.dive.surfaceInterval = 0xFF00;
    c.surfaceInterval = "-15360";
  });
  // An altitude above sea level shows twice, as the altitude element and as the first part of the
  // notes; both expectations must change together.
  add("900 m", Dive{}, [](Case& c) {
    c.dive.altitudeFlags = 0x02;
    c.altitude = "900.0";
    c.notes = "Altitude 900 m";
  });
  add("2700 m", Dive{}, [](Case& c) {
    c.dive.altitudeFlags = 0x08;
    c.altitude = "2700.0";
    c.notes = "Altitude 2700 m";
  });
  // Flag 0x01 leaves both expectations at their base values: altitude 0.0, and no notes, since sea
  // level is not mentioned there.
  add("sea level by its own flag", Dive{}, [](Case& c) { c.dive.altitudeFlags = 0x01; });
  {
    // Only long groups (every third sample, one a minute) carry a workload
    // byte; its lowest bit of 0 to 2 is the mark.
    const auto marks = [](std::uint8_t at1, std::uint8_t at2, std::uint8_t at3) {
      // Ten samples of 20 seconds, so that indexes 3, 6 and 9 are minutes 1, 2 and 3. Index 0
      // belongs to the silent group, and its mark 1 must not turn up in the notes.
      std::vector<Sample> samples(10, depth(64));
      samples[0].workload = 0x01;  // the silent first group
      samples[3].workload = at1;
      samples[6].workload = at2;
      samples[9].workload = at3;
      return withSamples(samples);
    };
    // The marks follow from the lowest set bit among the low three: 0x06 gives 2, 0x0C gives 4 and
    // 0x07 gives 1. 0xF8 has none of the three set and so gives no mark, although the byte is not
    // zero.
    const struct {
      const char* what;
      std::uint8_t altitudeFlags;
      Dive dive;
      const char* notes;
    } markCases[] = {
        {"1750 m and two workload marks", 0x04, marks(0x06, 0x04, 0xF8),
         "Altitude 1750 m; workload marks 2 at 1 min, 4 at 2 min"},
        {"900 m and one workload mark", 0x02, marks(0, 0x0C, 0),
         "Altitude 900 m; workload mark 4 at 2 min"},
        {"two workload marks at sea level", 0x01, marks(0x02, 0x08, 0x07),
         "Workload marks 2 at 1 min, 1 at 3 min"},
        {"one workload mark at sea level", 0, marks(0, 0, 0xFF), "Workload mark 1 at 3 min"},
        // Neighbouring minutes with the same mark are one stretch; a minute
        // without a mark, or with another, ends it.
        {"a stretch of one mark, then another", 0, marks(0x04, 0x0C, 0x02),
         "Workload marks 4 at 1-2 min, 2 at 3 min"},
        {"a minute without a mark between two", 0, marks(0x04, 0, 0x04),
         "Workload marks 4 at 1 min, 4 at 3 min"},
        {"900 m and one stretch through the dive", 0x02, marks(0x01, 0x03, 0x05),
         "Altitude 900 m; workload marks 1 at 1-3 min"},
    };
    for (const auto& markCase : markCases) {
      // Capturing markCase by reference is enough, as add calls the function at once and does not
      // keep it.
      add(markCase.what, markCase.dive, [&markCase](Case& c) {
        c.dive.altitudeFlags = markCase.altitudeFlags;
        // Flags 0 and 0x01 both fall through to "0.0".
        c.altitude = markCase.altitudeFlags == 0x04   ? "1750.0"
                     : markCase.altitudeFlags == 0x02 ? "900.0"
                                                      : "0.0";
        // Ten samples give ten waypoints, with the first one's depth replaced by the fixed 0.0.
        c.depths = std::vector<std::string>(10, "10.0");
        c.depths.front() = "0.0";
        c.notes = markCase.notes;
      });
    }
  }
  // Byte 0x94 is the o with two dots in the DOS code pages 437 and 850; the document must hold it
  // as the UTF-8 pair C3 B6. The escape ends before the n because that is no hexadecimal digit.
  add("umlaut place", Dive{}, [](Case& c) {
    c.dive.place = "K\x94nigssee";
    c.site = "K\xC3\xB6nigssee";
  });
  // Place and detail are joined by ", ". The expectation has the plain characters because it is
  // compared after parsing: text that was not escaped would fail to parse, and text escaped twice
  // would differ.
  add("markup place", Dive{}, [](Case& c) {
    c.dive.place = "Rock & <Roll>";
    c.dive.placeDetail = "\"Reef\"";
    c.site = "Rock & <Roll>, \"Reef\"";
  });
  // Must link to the site of the first umlaut case. The list of sites that the test expects names
  // it once, so a second entry for the same text would fail there.
  add("the umlaut place again", Dive{}, [](Case& c) {
    c.dive.place = "K\x94nigssee";
    c.site = "K\xC3\xB6nigssee";
  });
  // XML 1.0 does not allow the character 0x01, not even as a reference. U+FFFD, in UTF-8 EF BF BD,
  // takes its place, and the dive keeps its site.
  add("a control byte", Dive{}, [](Case& c) {
    c.dive.place = "A\x01";
    c.site = "A\xEF\xBF\xBD";
  });
  {
    Sample rbt = depth(100);
    rbt.rbt = true;
    Sample all = depth(1023);
    all.rbt = all.ascent = all.deco = all.breath = true;
    // This sample lands at index 5, which is no third sample and so has no workload byte in the
    // logbook. The case therefore expects no notes.
    all.workload = 0x07;
    Sample ascent = depth(8);
    ascent.ascent = true;
    // Bits without a meaning to the converter; the case expects neither an alarm nor a changed
    // depth from them.
    ascent.unusedBits = 0x21;
    Sample deco = depth(24);
    deco.deco = true;
    Sample breath = depth(1);
    breath.breath = true;
    // Code 640 would be 100 m. As the first sample it gives the fixed 0.0 instead.
    Sample silent = depth(640);
    silent.rbt = silent.breath = true;
    // The silent first group's rbt does not hide the rbt that starts at the
    // first written waypoint; the breath alarm at 80 s lasts through 100 s.
    add("every alarm kind, then all four on one sample",
        withSamples({silent, rbt, ascent, deco, breath, all, depth(0)}), [](Case& c) {
          // The depths follow the order in withSamples: 0.0 for the silent one, then codes 100, 8,
          // 24, 1, 1023 and 0.
          c.depths = {"0.0", "15.6", "1.3", "3.8", "0.2", "159.8", "0.0"};
          // Sample n stands at 20 * n seconds. The sample with all four alarms is at 100 s and
          // starts just three, because breath has been on since 80 s. Alarms that start together
          // come in the order rbt, ascent, deco, breath.
          c.alarms = {"20:rbt",  "40:ascent",  "60:deco", "80:breath",
                      "100:rbt", "100:ascent", "100:deco"};
          c.greatestDepth = "159.8";
        });
  }
  {
    // An alarm is written where it starts, once for each run of samples that
    // carry it, each kind on its own; one that lasts to the last sample too.
    const auto with = [](bool Sample::*alarm, std::vector<Sample> samples) {
      // The samples are a copy, so plain stays without alarms for the other parts.
      for (Sample& sample : samples) {
        sample.*alarm = true;
      }
      return samples;
    };
    // Strings the parts together in order; a sample's index in the result fixes its time.
    const auto join = [](std::vector<std::vector<Sample>> parts) {
      std::vector<Sample> samples;
      for (const auto& part : parts) {
        samples.insert(samples.end(), part.begin(), part.end());
      }
      return samples;
    };
    const Sample plain = depth(64);
    // The deco samples are indexes 1 to 3 and 5 to 6, so the two runs start at 20 s and 100 s. The
    // plain sample at 80 s is what separates them; without it there would be one run and one
    // alarm.
    add("a run of three deco samples, then a run of two",
        withSamples(join({{plain},
                          with(&Sample::deco, {plain, plain, plain}),
                          {plain},
                          with(&Sample::deco, {plain, plain}),
                          {plain}})),
        [](Case& c) {
          c.depths = std::vector<std::string>(8, "10.0");
          c.depths.front() = "0.0";
          c.alarms = {"20:deco", "100:deco"};
        });
    Sample rbtAscent = plain;
    rbtAscent.rbt = rbtAscent.ascent = true;
    // Here rbt is on at indexes 1, 2 and 4, and ascent from 2 to 6. So rbt starts at 20 s and
    // again at 80 s, while ascent starts once at 40 s and is not repeated when rbt returns.
    add("rbt and ascent overlapping, ascent lasting to the end",
        withSamples(join({{plain},
                          with(&Sample::rbt, {plain}),
                          {rbtAscent},
                          with(&Sample::ascent, {plain}),
                          {rbtAscent},
                          with(&Sample::ascent, {plain, plain})})),
        [](Case& c) {
          c.depths = std::vector<std::string>(7, "10.0");
          c.depths.front() = "0.0";
          c.alarms = {"20:rbt", "40:ascent", "80:rbt"};
        });
  }
  // The samples are cleared here and not in the dive passed in, because add would fill an empty
  // list with the defaults. The fixed first waypoint must still be written, which makes the
  // duration 0.
  add("a profile of the tissue block alone", Dive{}, [](Case& c) {
    c.dive.samples.clear();
    c.dive.rawSampleArea = "";
    c.depths = {"0.0"};
    c.greatestDepth = "0.0";
  });
  // Code 300 would be 46.9 m. The greatest depth stays 0.0, so the silent sample must not count
  // towards it either.
  add("a profile of one silent group", Dive{}, [](Case& c) {
    c.dive.samples = {depth(300)};
    c.depths = {"0.0"};
    c.greatestDepth = "0.0";
  });
  // Comes last with unchanged expectations, so that anything carried over from the dives before
  // it, such as an alarm, a note or a site, would show.
  add("plain", Dive{}, same);
  return cases;
}

std::string logbookOf(const std::vector<Case>& cases) {
  LogbookBuilder builder;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    builder.add(cases[i].dive);
    // The extra dive goes in after the fourth case. That case is dive 4, the extra one takes
    // number 5, and the next case is dive 6, as diveNumberOf() computes; the two must change
    // together.
    if (i == 3) {
      Dive noProfile;  // numbers the later dives on, writes nothing
      noProfile.hasProfile = false;
      noProfile.place = "Nowhere";
      builder.add(noProfile);
    }
  }
  return builder.build();
}

// The logbook number of the i-th case's dive.
int diveNumberOf(std::size_t i) { return static_cast<int>(i) + (i > 3 ? 2 : 1); }

// Puts all the cases into one logbook, converts it once and looks up each case by its position.
// This also checks what spans several dives: the numbering, the shared sites and the order.
TEST(UddfDocument, EveryValueOfEveryDiveFromTheTableOfCases) {
  if (!referenceAvailable(kSchema)) {
    return;
  }
  const std::vector<Case> cases = valueCases();
  const Conversion conversion = convertToUddf(logbookOf(cases));
  ASSERT_EQ(conversion.run.exitCode, 0) << conversion.run.console.screen;
  const Document document = parseStrictly(conversion.document);
  ASSERT_NE(document, nullptr) << "not well-formed";
  EXPECT_EQ(schemaErrors(document.get()), "");

  EXPECT_EQ(only(document.get(), "/u:uddf/@version"), "3.2.3");
  EXPECT_EQ(only(document.get(), "/u:uddf/u:generator/u:name"), "Kolvenbrisander");
  EXPECT_EQ(only(document.get(), "/u:uddf/u:generator/u:type"), "converter");
  EXPECT_EQ(only(document.get(), "/u:uddf/u:generator/u:version"), kVersionText);
  // The expected time is fixed, so the in-memory run has to supply a fixed clock for it.
  EXPECT_EQ(only(document.get(), "/u:uddf/u:generator/u:datetime"), "2004-03-07T09:05:00");
  EXPECT_EQ(only(document.get(), "//u:divecomputer/u:model"), "Aladin Air X");
  EXPECT_EQ(only(document.get(), "//u:divecomputer/u:name"), "Aladin Air X");
  EXPECT_EQ(only(document.get(), "/u:uddf/u:gasdefinitions/u:mix[@id='air']/u:o2"), "0.21");
  EXPECT_EQ(only(document.get(), "/u:uddf/u:gasdefinitions/u:mix[@id='air']/u:n2"), "0.79");
  EXPECT_EQ(only(document.get(), "/u:uddf/u:gasdefinitions/u:mix[@id='air']/u:he"), "0.0");
  // One site per distinct text; the dive without profile adds none.
  EXPECT_EQ(
      select(document.get(), "/u:uddf/u:divesite/u:site/u:name"),
      (std::vector<std::string>{"K\xC3\xB6nigssee", "Rock & <Roll>, \"Reef\"", "A\xEF\xBF\xBD"}));

  const std::vector<std::string> dives = select(document.get(), "//u:repetitiongroup/u:dive");
  // Stops the test when the counts differ, because each case below is compared with the dive at
  // the same position.
  ASSERT_EQ(dives.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // XPath counts from 1, and within the parent element, so the lookup needs all the dives in a
    // single repetitiongroup.
    const std::string dive = "//u:repetitiongroup/u:dive[" + std::to_string(i + 1) + "]";
    const std::string before = dive + "/u:informationbeforedive/";
    EXPECT_EQ(only(document.get(), before + "u:divenumber"), std::to_string(diveNumberOf(i)));
    EXPECT_EQ(only(document.get(), before + "u:datetime"), c.datetime);
    // The infinity element is checked by being there and not by its text, unlike the passed time.
    if (c.surfaceInterval == "infinity") {
      EXPECT_EQ(select(document.get(), before + "u:surfaceintervalbeforedive/u:infinity").size(),
                1u);
    } else {
      EXPECT_EQ(only(document.get(), before + "u:surfaceintervalbeforedive/u:passedtime"),
                c.surfaceInterval);
    }
    EXPECT_EQ(only(document.get(), before + "u:altitude"), c.altitude);
    // Follows the link: it selects the name of the site whose id equals the dive's ref. A dive
    // without a link matches no site and gives an empty list.
    const std::vector<std::string> site =
        select(document.get(), "/u:uddf/u:divesite/u:site[@id=" + dive +
                                   "/u:informationbeforedive/u:link/@ref]/u:name");
    EXPECT_EQ(site, c.site.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.site});
    // Counted as well, because a link to an id that no site has would otherwise look like no link.
    EXPECT_EQ(select(document.get(), before + "u:link").size(), c.site.empty() ? 0u : 1u);

    EXPECT_EQ(only(document.get(), dive + "/u:tankdata/u:link/@ref"), "air");
    // 20000000 pascal are 200 bar. The start pressure is the same for all the dives, which is why
    // Case has no field for it.
    EXPECT_EQ(only(document.get(), dive + "/u:tankdata/u:tankpressurebegin"), "20000000.0");
    EXPECT_EQ(only(document.get(), dive + "/u:tankdata/u:tankpressureend"), c.endPressure);

    const std::string waypoint = dive + "/u:samples/u:waypoint";
    EXPECT_EQ(select(document.get(), waypoint + "/u:depth"), c.depths);
    std::vector<std::string> times;
    for (std::size_t w = 0; w < c.depths.size(); ++w) {
      // Waypoints are 20 seconds apart from 0 on, so three depths need the times 0, 20 and 40.
      times.push_back(std::to_string(20 * w));
    }
    EXPECT_EQ(select(document.get(), waypoint + "/u:divetime"), times);
    EXPECT_EQ(only(document.get(), waypoint + "[1]/u:switchmix/@ref"), "air");
    // Together with the line before, this shows that the gas is set at the first waypoint and not
    // repeated later.
    EXPECT_EQ(select(document.get(), waypoint + "/u:switchmix").size(), 1u);
    std::vector<std::string> alarms;
    // The alarm elements carry no time of their own, so they are fetched waypoint by waypoint
    // through the dive time. This needs each time to occur once in the dive, which the comparison
    // of the times has just checked.
    for (const std::string& time : times) {
      for (const std::string& alarm :
           select(document.get(), waypoint + "[u:divetime='" + time + "']/u:alarm")) {
        alarms.push_back(time + ":" + alarm);
      }
    }
    EXPECT_EQ(alarms, c.alarms);

    const std::string after = dive + "/u:informationafterdive/";
    EXPECT_EQ(only(document.get(), after + "u:greatestdepth"), c.greatestDepth);
    EXPECT_EQ(only(document.get(), after + "u:lowesttemperature"), c.kelvin);
    // One interval fewer than waypoints. The subtraction cannot wrap below zero, as the depths of
    // each case hold at least the fixed first 0.0.
    EXPECT_EQ(only(document.get(), after + "u:diveduration"),
              std::to_string(20 * (c.depths.size() - 1)));
    EXPECT_EQ(select(document.get(), after + "u:notes/u:para"),
              c.notes.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notes});
    // The paragraph check alone would let an empty notes element pass for a dive without notes.
    EXPECT_EQ(select(document.get(), after + "u:notes").size(), c.notes.empty() ? 0u : 1u);
  }
}

TEST(UddfDocument, WithoutADiveWithProfileItIsValidAndHasNoProfileData) {
  if (!referenceAvailable(kSchema)) {
    return;
  }
  Dive noProfile;
  noProfile.hasProfile = false;
  noProfile.place = "Riff";
  // Two ways to have no profile: a logbook without dives, and one whose two dives lack a profile
  // but name a place. The place must not bring a site list into the document.
  for (const std::string& logbook :
       {LogbookBuilder().build(), LogbookBuilder().add(noProfile).add(noProfile).build()}) {
    const Conversion conversion = convertToUddf(logbook);
    ASSERT_EQ(conversion.run.exitCode, 0);
    const Document document = parseStrictly(conversion.document);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(schemaErrors(document.get()), "");
    EXPECT_TRUE(select(document.get(), "/u:uddf/u:profiledata").empty());
    EXPECT_TRUE(select(document.get(), "/u:uddf/u:divesite").empty());
    EXPECT_EQ(only(document.get(), "//u:divecomputer/u:model"), "Aladin Air X");
  }
}

TEST(UddfDocument, ARealisticLogbookIsValidAndKeepsEverySample) {
  if (!referenceAvailable(kSchema)) {
    return;
  }
  LogbookBuilder builder;
  std::size_t samples = 0;
  // Profiles of 200 to 607 samples, 4842 in all, every three days from 4 January 2000. The place
  // repeats after four dives, so twelve dives must share four sites.
  for (int i = 0; i < 12; ++i) {
    Dive dive;
    dive.dayNumber = 146100 + 3 * i;
    dive.place = "Site " + std::to_string(i % 4);
    dive.samples =
        test_support::plausibleProfile(200 + 37 * i, 12.0 + 3 * i, static_cast<unsigned>(i));
    samples += dive.samples.size();
    builder.add(dive);
  }
  const Conversion conversion = convertToUddf(builder.build(), false);
  ASSERT_EQ(conversion.run.exitCode, 0);
  const Document document = parseStrictly(conversion.document);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(schemaErrors(document.get()), "");
  // The silent first sample counts too, since the fixed first waypoint stands in for it; the two
  // totals are therefore equal.
  EXPECT_EQ(select(document.get(), "//u:waypoint").size(), samples);
  EXPECT_EQ(select(document.get(), "//u:site").size(), 4u);
}

// The notes in German, the default language: for dives with a workload
// mark on every minute of a profile near the largest too. The same mark on
// every minute is one stretch, also across the reader's block boundary,
// which the last dive crosses; marks that change every minute are the
// longest notes a profile can have, which must fit the memory taken for them.
TEST(UddfDocument, NotesAreInTheRunsLanguage) {
  // The byte count fits two bytes a sample, one more for each third sample and 19 besides: 28068 +
  // 4678 + 19 = 32765.
  constexpr std::size_t kSamples = 14034;  // 32765 profile bytes
  std::vector<Sample> everyMinute(kSamples, depth(64));
  std::vector<Sample> changingEveryMinute(kSamples, depth(64));
  for (std::size_t s = 0; s < kSamples; s += 3) {
    everyMinute[s].workload = 0x04;
    // Odd minutes get mark 1 and even ones mark 2, so no two neighbouring minutes can join into a
    // stretch. The expected text below is built by the same rule.
    changingEveryMinute[s].workload = (s / 3) % 2 == 1 ? 0x01 : 0x02;
  }
  // 46 samples reach index 45, which is minute 15. That minute has no mark and so ends the stretch
  // of minute 14.
  std::vector<Sample> stretchThenOther(46, depth(64));
  for (std::size_t minute = 4; minute <= 13; ++minute) {
    stretchThenOther[3 * minute].workload = 0x04;
  }
  stretchThenOther[3 * 14].workload = 0x02;
  std::vector<Sample> twoMarks(7, depth(64));
  twoMarks[3].workload = 0x02;
  twoMarks[6].workload = 0x01;
  Dive high = withSamples(twoMarks);
  high.altitudeFlags = 0x02;
  Dive marked = withSamples(twoMarks);
  // Takes away the mark at minute 2, which leaves a single one at sea level.
  marked.samples[6].workload = 0;
  const std::string logbook = LogbookBuilder()
                                  .add(high)
                                  .add(withSamples({depth(0), depth(64)}))
                                  .add(marked)
                                  .add(withSamples(stretchThenOther))
                                  .add(withSamples(changingEveryMinute))
                                  .add(withSamples(everyMinute))
                                  .build();
  // These two checks together place the block boundary within the last 32765 bytes of the logbook.
  // If the block size or the dives change, they fail rather than let the test quietly stop
  // covering the boundary.
  ASSERT_GT(logbook.size(), logbook::ByteReader::kBlockSize);
  ASSERT_LT(logbook.size() - 32765, logbook::ByteReader::kBlockSize);
  const Conversion conversion = convertToUddf(logbook, false);
  ASSERT_EQ(conversion.run.exitCode, 0) << conversion.run.console.screen;
  const Document document = parseStrictly(conversion.document);
  ASSERT_NE(document, nullptr);
  // Gives "1 bei 1 min, 2 bei 2 min" and so on up to minute 4677. Minute 0 belongs to the silent
  // sample and is left out, so the loop starts at 1.
  std::string changingNotes = "Arbeitsbelastung ";
  for (std::size_t minute = 1; minute < kSamples / 3; ++minute) {
    changingNotes += (minute > 1 ? ", " : "") + std::string(minute % 2 == 1 ? "1" : "2") + " bei " +
                     std::to_string(minute) + " min";
  }
  // Dive 2, at sea level without marks, has none.
  EXPECT_EQ(
      select(document.get(), "//u:dive/u:informationafterdive/u:notes/u:para"),
      (std::vector<std::string>{
          "H\xC3\xB6he 900 m; Arbeitsbelastung 2 bei 1 min, 1 bei 2 min",
          "Arbeitsbelastung 2 bei 1 min", "Arbeitsbelastung 4 bei 4-13 min, 2 bei 14 min",
          changingNotes, "Arbeitsbelastung 4 bei 1-" + std::to_string(kSamples / 3 - 1) + " min"}));
  // The list above would not show which dive lacks notes, so this is checked on its own.
  EXPECT_TRUE(select(document.get(), "//u:dive[2]//u:notes").empty());
}

// An alarm that lasts through a whole long profile is written once: the
// writer's memory of the sample before survives the batches of the sample
// loop and the reader's block boundary, which the third dive crosses.
TEST(UddfDocument, AnAlarmLastingThroughALongProfileIsWrittenOnce) {
  constexpr std::size_t kSamples = 14000;  // 32686 profile bytes, near the largest
  LogbookBuilder builder;
  for (int i = 0; i < 3; ++i) {
    Dive dive;
    dive.samples = test_support::plausibleProfile(static_cast<int>(kSamples), 30.0, 5u + i);
    // Overwrites whatever alarms the generated profile has: deco from the first written sample to
    // the end, rbt from the middle to the end, the other two off.
    for (std::size_t s = 0; s < kSamples; ++s) {
      Sample& sample = dive.samples[s];
      sample.deco = s > 0;
      sample.rbt = s >= kSamples / 2;
      sample.ascent = sample.breath = false;
    }
    builder.add(dive);
  }
  const std::vector<test_support::DiveOffsets> offsets = builder.offsets();
  // The boundary has to fall inside the third dive for the test to cover it; these checks hold
  // that in place when sizes change.
  ASSERT_LT(offsets[2].start, logbook::ByteReader::kBlockSize);
  ASSERT_GT(offsets[2].end, logbook::ByteReader::kBlockSize);
  const Conversion conversion = convertToUddf(builder.build());
  ASSERT_EQ(conversion.run.exitCode, 0) << conversion.run.console.screen;
  const Document document = parseStrictly(conversion.document);
  ASSERT_NE(document, nullptr);
  for (const char* dive : {"//u:dive[1]", "//u:dive[2]", "//u:dive[3]"}) {
    SCOPED_TRACE(dive);
    const std::string waypoints = std::string(dive) + "/u:samples/u:waypoint";
    EXPECT_EQ(select(document.get(), waypoints).size(), kSamples);
    // 14000 samples put the middle at index 7000, which is 140000 seconds. With the two alarms
    // lasting on, the waypoints after these must carry no alarm element.
    EXPECT_EQ(select(document.get(), waypoints + "[u:alarm]/u:divetime"),
              (std::vector<std::string>{"20", std::to_string(20 * (kSamples / 2))}));
    EXPECT_EQ(select(document.get(), waypoints + "/u:alarm"),
              (std::vector<std::string>{"deco", "rbt"}));
  }
}

// Subsurface's UDDF import (or, with its UDCF stylesheet, its UDCF import):
// its stylesheet over the document, as Subsurface runs it, gives its own
// dive XML.
Document subsurfaceImport(const std::string& document,
                          const std::filesystem::path& stylesheet = kStylesheet) {
  // The process id keeps test processes that run at the same time from writing to each other's
  // file. Within one process the name is used again, which works because each call removes its
  // file before it returns.
  const std::filesystem::path input = std::filesystem::temp_directory_path() /
                                      ("kolven-uddf-" + std::to_string(::getpid()) + ".xml");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // xsltproc opens the file. Binary mode keeps the document's bytes as they are.
  std::ofstream(input, std::ios::binary) << document;
  // --nonet keeps xsltproc from fetching anything over the network, so the result rests on local
  // files.
  const std::string command =
      "xsltproc --nonet '" + stylesheet.string() + "' '" + input.string() + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // A read may return less than the buffer holds; the loop ends when nothing more comes, and
    // appends just the bytes it got.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, got);
    }
    ::pclose(pipe);
  }
  // Must come after pclose, which waits until xsltproc has ended. If xsltproc gave nothing, the
  // empty output does not parse and the caller sees a null document.
  std::filesystem::remove(input);
  return parseStrictly(output);
}

// Takes the same table as the schema test, so each expectation is checked a second time in the
// form that the stylesheet gives it.
TEST(UddfInSubsurface, PressuresInBarAnEventPerAlarmTheSiteTheModelAndEverySample) {
  if (!referenceAvailable(kStylesheet, "xsltproc")) {
    return;
  }
  const std::vector<Case> cases = valueCases();
  const Conversion conversion = convertToUddf(logbookOf(cases));
  ASSERT_EQ(conversion.run.exitCode, 0);
  const Document imported = subsurfaceImport(conversion.document);
  ASSERT_NE(imported, nullptr) << "xsltproc gave no dive XML (is xsltproc installed?)";
  ASSERT_EQ(select(imported.get(), "/divelog/dives/dive").size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string dive = "/divelog/dives/dive[" + std::to_string(i + 1) + "]";
    EXPECT_EQ(only(imported.get(), dive + "/@number"), std::to_string(diveNumberOf(i)));
    EXPECT_EQ(only(imported.get(), dive + "/cylinder/@start"), "200 bar");
    // The pressure as Subsurface's parser reads "N bar" (kept from 5 mbar up).
    const double endBar = std::stod(c.endPressure) / 100000;
    char endText[32];
    std::snprintf(endText, sizeof endText, "%g bar", endBar);
    EXPECT_EQ(only(imported.get(), dive + "/cylinder/@end"), endText);
    EXPECT_EQ(select(imported.get(), dive + "/location"),
              c.site.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.site});
    EXPECT_EQ(only(imported.get(), dive + "/divecomputer/@model"), "Aladin Air X");
    EXPECT_EQ(select(imported.get(), dive + "/divecomputer/sample").size(), c.depths.size());
    // The gas set at the first waypoint also arrives as an event. It is left out here, so that the
    // rest can be compared with the alarms one to one, and checked for the first dive at the end.
    const std::vector<std::string> events =
        select(imported.get(), dive + "/divecomputer/event[@name!='gaschange']/@name");
    std::vector<std::string> expected;
    for (const std::string& alarm : c.alarms) {
      // Cuts the time off, so "20:rbt" becomes "rbt"; the names are compared in order, the times
      // are not.
      expected.push_back(alarm.substr(alarm.find(':') + 1));
    }
    EXPECT_EQ(events, expected);
    EXPECT_EQ(select(imported.get(), dive + "/notes"),
              c.notes.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notes});
  }
  EXPECT_EQ(
      only(imported.get(), "/divelog/dives/dive[1]/divecomputer/event[@name='gaschange']/@time"),
      "0:00 min");
}

// A cylinder pressure as Subsurface's parser reads the stylesheet's "N bar":
// N below 5000 as bar, larger as mbar, kept above 5 mbar and below 5000 bar
// (5,000,000 mbar), a zero ignored; "dropped" where it keeps none.
std::string pressureKept(const std::string& text) {
  // Reads the number and stops at " bar". An empty text gives 0 and so counts as dropped.
  const double number = std::strtod(text.c_str(), nullptr);
  // 72 is taken as bar and becomes 72000 mbar. 4000000 is taken as mbar and is kept as 4000 bar,
  // while 7200000 is over the limit and dropped.
  const double millibar = number < 5000 ? number * 1000 : number;
  if (number == 0 || millibar <= 5 || millibar >= 5000000) {
    return "dropped";
  }
  char kept[32];
  std::snprintf(kept, sizeof kept, "%g bar", millibar / 1000);
  return kept;
}

// The example's dives as Subsurface's two imports take them, with its
// parser's pressure rule: what the README's table of what arrives in
// Subsurface says for each document. Through UDCF the start pressure and
// every end pressure of 50 bar or more are lost, and an end pressure under
// 50 bar arrives 100 times too high (dive 3's 40 bar as 4000 bar); no alarm,
// dive number or notes arrive. Through UDDF the pressures in bar, the number,
// the duration, the greatest depth, one event per alarm where it goes off and
// the notes. The depth profile arrives the same through both.
TEST(ExampleInSubsurface, BothImportsTakeWhatTheReadmeSays) {
  if (!referenceAvailable(kStylesheet, "xsltproc") ||
      !referenceAvailable(kUdcfStylesheet, "xsltproc")) {
    return;
  }
  std::ifstream file(kExampleLogbook, std::ios::binary);
  const std::string logbook{std::istreambuf_iterator<char>(file), {}};
  // A file that cannot be opened reads as an empty string, so this stops the test with the path in
  // the message.
  ASSERT_FALSE(logbook.empty()) << kExampleLogbook;
  // Both documents come from the same bytes and in English, as the notes in the table below are.
  const Conversion udcf = convert(logbook, true, udcf::kDocumentKind);
  const Conversion uddf = convertToUddf(logbook);
  ASSERT_EQ(udcf.run.exitCode, 0);
  ASSERT_EQ(uddf.run.exitCode, 0);
  const Document throughUdcf = subsurfaceImport(udcf.document, kUdcfStylesheet);
  const Document throughUddf = subsurfaceImport(uddf.document);
  ASSERT_NE(throughUdcf, nullptr);
  ASSERT_NE(throughUddf, nullptr);

  // clang-format off
  const struct {
    // The logbook's number, not the position: it goes from 3 to 5, because no dive 4 arrives
    // through either import.
    const char* number;
    // The two imports write dates and times differently: "1996-7-13" and "9:14" through UDCF,
    // "1996-07-13" and "09:14:00" through UDDF.
    const char* udcfDate; const char* udcfTime; const char* uddfDate; const char* uddfTime;
    const char* place;
    const char* water;
    const char* udcfEnd; const char* uddfEnd;  // as the parser keeps them
    const char* duration; const char* greatestDepth;
    std::vector<std::string> events;  // "time name", the gas change left out
    std::vector<std::string> notes;
  } dives[] = {
      {"1", "1996-7-13", "9:14", "1996-07-13", "09:14:00", "Hurghada, Giftun Kebir", "26.0 C",
       "dropped", "72 bar", "46:00 min", "24.20 m",
       {},
       {"Workload marks 1 at 21 min, 2 at 22 min, 1 at 23 min"}},
      {"2", "1996-7-13", "13:40", "1996-07-13", "13:40:00", "Hurghada, Abu Ramada", "27.0 C",
       "dropped", "90 bar", "52:00 min", "14.20 m",
       {},
       {"Workload mark 1 at 30 min"}},
      {"3", "1996-7-14", "8:55", "1996-07-14", "08:55:00", "Safaga, Panorama Reef & Abu Alama", "25.0 C",
       "4000 bar", "40 bar", "38:00 min", "34.20 m",
       {"8:00 min breath", "11:00 min rbt", "12:00 min rbt", "14:00 min deco", "30:20 min ascent"},
       {"Workload marks 4 at 7 min, 2 at 8 min"}},
      {"5", "1996-9-21", "10:30", "1996-09-21", "10:30:00", "Walchensee, Galerie", "8.0 C",
       "dropped", "85 bar", "38:00 min", "18.10 m",
       {},
       {"Altitude 900 m; workload mark 1 at 12 min"}},
  };
  // clang-format on
  ASSERT_EQ(select(throughUdcf.get(), "/divelog/dives/dive").size(), std::size(dives));
  // Both counts must match the table, since the dives are looked up by position in either import.
  ASSERT_EQ(select(throughUddf.get(), "/divelog/dives/dive").size(), std::size(dives));
  for (std::size_t i = 0; i < std::size(dives); ++i) {
    const auto& d = dives[i];
    SCOPED_TRACE(std::string("dive ") + d.number);
    const std::string dive = "/divelog/dives/dive[" + std::to_string(i + 1) + "]";
    xmlDoc* const c = throughUdcf.get();
    xmlDoc* const u = throughUddf.get();

    EXPECT_EQ(only(c, dive + "/@date"), d.udcfDate);
    EXPECT_EQ(only(c, dive + "/@time"), d.udcfTime);
    EXPECT_EQ(only(c, dive + "/location"), d.place);
    EXPECT_EQ(only(c, dive + "/temperature/@water"), d.water);
    EXPECT_EQ(only(c, dive + "/divecomputer/@model"), "Aladin Air X");
    EXPECT_EQ(only(c, dive + "/cylinder/@description"), "air");
    EXPECT_EQ(only(c, dive + "/cylinder/@o2"), "0.21");
    EXPECT_EQ(pressureKept(only(c, dive + "/cylinder/@start")), "dropped");
    EXPECT_EQ(pressureKept(only(c, dive + "/cylinder/@end")), d.udcfEnd);
    EXPECT_EQ(select(c, dive + "//event[@name!='gaschange']").size(), 0u);
    EXPECT_TRUE(select(c, dive + "/@number").empty());
    EXPECT_TRUE(select(c, dive + "/notes").empty());

    EXPECT_EQ(only(u, dive + "/@number"), d.number);
    EXPECT_EQ(only(u, dive + "/@date"), d.uddfDate);
    EXPECT_EQ(only(u, dive + "/@time"), d.uddfTime);
    EXPECT_EQ(only(u, dive + "/location"), d.place);
    EXPECT_EQ(only(u, dive + "/temperature/@water"), d.water);
    EXPECT_EQ(only(u, dive + "/divecomputer/@model"), "Aladin Air X");
    EXPECT_EQ(only(u, dive + "/cylinder/@o2"), "0.21");
    EXPECT_EQ(pressureKept(only(u, dive + "/cylinder/@start")), "200 bar");
    EXPECT_EQ(pressureKept(only(u, dive + "/cylinder/@end")), d.uddfEnd);
    EXPECT_EQ(only(u, dive + "/@duration"), d.duration);
    EXPECT_EQ(only(u, dive + "/divecomputer/depth/@max"), d.greatestDepth);
    std::vector<std::string> events;
    const std::vector<std::string> times =
        select(u, dive + "/divecomputer/event[@name!='gaschange']/@time");
    const std::vector<std::string> names =
        select(u, dive + "/divecomputer/event[@name!='gaschange']/@name");
    // Should the two lists differ in length, the shorter one sets the end, so that neither is read
    // past its last entry.
    for (std::size_t e = 0; e < std::min(times.size(), names.size()); ++e) {
      events.push_back(times[e] + " " + names[e]);
    }
    EXPECT_EQ(events, d.events);
    EXPECT_EQ(select(u, dive + "/notes"), d.notes);

    // The same profile through both: time and depth of every sample.
    const std::vector<std::string> udcfTimes = select(c, dive + "//sample/@time");
    const std::vector<std::string> udcfDepths = select(c, dive + "//sample/@depth");
    const std::vector<std::string> uddfTimes = select(u, dive + "//sample/@time");
    const std::vector<std::string> uddfDepths = select(u, dive + "//sample/@depth");
    // Two empty lists would compare equal, so this makes sure there is a profile to compare. The
    // shortest dives, of 38 minutes, have 2280 / 20 + 1 = 115 samples.
    EXPECT_GT(udcfTimes.size(), 100u);
    EXPECT_EQ(udcfTimes, uddfTimes);
    // Needed before the loop, which uses one index for both lists.
    ASSERT_EQ(udcfDepths.size(), uddfDepths.size());
    for (std::size_t s = 0; s < udcfDepths.size(); ++s) {
      // Compared as numbers, so the same depth written with other decimals counts as equal. The
      // first difference ends the test and names its time.
      ASSERT_EQ(std::strtod(udcfDepths[s].c_str(), nullptr),
                std::strtod(uddfDepths[s].c_str(), nullptr))
          << udcfTimes[s];
    }
  }
}

}  // namespace
}  // namespace kolvenbrisander
