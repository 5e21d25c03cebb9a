// The UDDF document's bytes, without an XML parser (which evens out line ends
// and reads any id as well as another): the line ends, the dive sites and
// the links to them, and the document of the whole dives that an early end
// of the logbook leaves.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;
using test_support::Sample;

std::string uddfDocumentOf(const std::string& logbook) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = logbook;
  EXPECT_EQ(run.run({"-e"}, uddf::kDocumentKind), 0) << run.console.screen;
  return run.file("dives.uddf").value_or("");
}

// Empty when every line of the text ends in CR LF, the last one included,
// and no CR or LF stands anywhere else; otherwise where the first fault is.
std::string lineEndFault(const std::string& text) {
  if (text.empty()) {
    return "no text";
  }
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') {
      if (at + 1 == text.size() || text[at + 1] != '\n') {
        return "a CR without LF in line " + std::to_string(line);
      }
      ++at;
      ++line;
    } else if (text[at] == '\n') {
      return "an LF without CR at the end of line " + std::to_string(line);
    }
  }
  if (!text.ends_with("\r\n")) {
    return "no line end after the last line";
  }
  return "";
}

Dive diveAt(std::string place, bool hasProfile = true) {
  Dive dive;
  dive.place = std::move(place);
  dive.hasProfile = hasProfile;
  if (hasProfile) {
    Sample alarms;
    alarms.depthCode = 65;
    alarms.rbt = alarms.deco = true;
    dive.samples = {Sample{}, Sample{.depthCode = 64}, alarms, Sample{.depthCode = 3}};
  }
  return dive;
}

// What follows the last dive element (or the gas definitions, when no dive
// opened the dive list): the site list and the root's end.
std::string textAfterTheDives(const std::string& document) {
  for (const std::string mark :
       {"    </repetitiongroup>\r\n  </profiledata>\r\n", "  </gasdefinitions>\r\n"}) {
    if (const std::size_t at = document.rfind(mark); at != std::string::npos) {
      return document.substr(at + mark.size());
    }
  }
  return "<neither the dive list's nor the gas definitions' end>";
}

// The site every dive links to before its number, in the order of the dives.
std::vector<std::string> siteLinks(const std::string& document) {
  std::vector<std::string> links;
  const std::string start = "<informationbeforedive>\r\n          <link ref=\"";
  for (std::size_t at = document.find(start); at != std::string::npos;
       at = document.find(start, at + 1)) {
    const std::size_t ref = at + start.size();
    links.push_back(document.substr(ref, document.find('"', ref) - ref));
  }
  return links;
}

std::string siteText(int number, const std::string& name) {
  return "    <site id=\"site" + std::to_string(number) + "\">\r\n      <name>" + name +
         "</name>\r\n    </site>\r\n";
}

TEST(UddfDocumentBytes, EveryLineEndsInCrLfAlsoAfterEveryWaypointAlarmAndSite) {
  LogbookBuilder builder;
  builder.add(diveAt("Riff")).add(diveAt("Hafen", false)).add(diveAt("Wrack"));
  Dive everyAlarm = diveAt("Riff");
  for (int set = 0; set < 16; ++set) {
    everyAlarm.samples.push_back(Sample{.depthCode = 100 + set,
                                        .rbt = (set & 1) != 0,
                                        .ascent = (set & 2) != 0,
                                        .deco = (set & 4) != 0,
                                        .breath = (set & 8) != 0});
  }
  builder.add(everyAlarm);
  const std::string document = uddfDocumentOf(builder.build());
  ASSERT_NE(document.find("<alarm>breath</alarm>"), std::string::npos);
  EXPECT_EQ(lineEndFault(document), "");
}

// One <divesite> entry per distinct place text of the dives with a profile,
// numbered in the order in which the texts first appear; no <divesite> at all
// without one.
TEST(UddfDocumentBytes, TheSitesAndTheLinksToThemByTheirBytes) {
  const struct {
    const char* what;
    std::vector<Dive> dives;
    std::vector<std::string> links;
    std::string after;
  } cases[] = {
      {"one dive at one site",
       {diveAt("Riff")},
       {"site1"},
       "  <divesite>\r\n" + siteText(1, "Riff") + "  </divesite>\r\n</uddf>\r\n"},
      {"three dives, two at one site, one without a place",
       {diveAt("Riff"), diveAt(""), diveAt("Riff")},
       {"site1", "site1"},
       "  <divesite>\r\n" + siteText(1, "Riff") + "  </divesite>\r\n</uddf>\r\n"},
      {"sites in the order in which they first appear",
       {diveAt("Wrack"), diveAt("Riff"), diveAt("Wrack"), diveAt("Bucht & <Steg>")},
       {"site1", "site2", "site1", "site3"},
       "  <divesite>\r\n" + siteText(1, "Wrack") + siteText(2, "Riff") +
           siteText(3, "Bucht &amp; &lt;Steg&gt;") + "  </divesite>\r\n</uddf>\r\n"},
      {"a dive without profile names no site",
       {diveAt("Hafen", false), diveAt("Riff"), diveAt("Hafen", false)},
       {"site1"},
       "  <divesite>\r\n" + siteText(1, "Riff") + "  </divesite>\r\n</uddf>\r\n"},
      {"no dive with a place", {diveAt(""), diveAt("")}, {}, "</uddf>\r\n"},
      {"no dive with a profile", {diveAt("Hafen", false)}, {}, "</uddf>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogbookBuilder builder;
    for (const Dive& dive : c.dives) {
      builder.add(dive);
    }
    const std::string document = uddfDocumentOf(builder.build());
    EXPECT_EQ(siteLinks(document), c.links);
    EXPECT_EQ(textAfterTheDives(document), c.after);
  }
}

// An early end leaves the text up to the last whole dive and the lines that
// close a document of just those dives: together they must be, byte for
// byte, the document of a logbook that holds only those dives.
TEST(UddfDocumentBytes, AnEarlyEndClosesTheWholeDivesAsTheirOwnLogbookWould) {
  // Sites appear at dives 2, 3 and 5 (dive 3's is new), and the first dive
  // has no profile, so that the dive list opens only in dive 2.
  const std::vector<Dive> dives = {diveAt("Hafen", false), diveAt("Riff"),
                                   diveAt("Wrack"),        diveAt(""),
                                   diveAt("Riff"),         diveAt("Bucht")};
  LogbookBuilder builder;
  for (const Dive& dive : dives) {
    builder.add(dive);
  }
  const std::string logbook = builder.build();
  const std::string fullDocument = uddfDocumentOf(logbook);
  const std::vector<test_support::DiveOffsets> offsets = builder.offsets();

  for (std::size_t endDive = 0; endDive < dives.size(); ++endDive) {
    // The document of the dives before the one the logbook ends in.
    LogbookBuilder wholeDives;
    for (std::size_t i = 0; i < endDive; ++i) {
      wholeDives.add(dives[i]);
    }
    const std::string expected = uddfDocumentOf(wholeDives.build());
    // Cut after the dive's first byte and before its last: the new dive's
    // site link has been written by then.
    for (const std::size_t cut : {offsets[endDive].start + 1, offsets[endDive].end - 1}) {
      SCOPED_TRACE("logbook ending inside dive " + std::to_string(endDive + 1) + " at byte " +
                   std::to_string(cut));
      InMemoryRun run;
      run.console.input = "dives\n";
      run.files.files["dives.log"] = logbook.substr(0, cut);
      const std::vector<std::string> arguments = {"-e"};
      platform::Platform services{run.console, run.files, run.clock};
      RunReport report;
      EXPECT_EQ(runConversion(services, arguments, uddf::kDocumentKind, report).exitCode,
                kExitLogbookEnded);
      ASSERT_TRUE(report.earlyEnd.has_value());
      const EarlyEnd& end = *report.earlyEnd;
      EXPECT_EQ(end.diveNumber, endDive + 1);
      ASSERT_LE(end.wholeDivesLength, fullDocument.size());
      EXPECT_EQ(lineEndFault(end.closingText), "");
      EXPECT_EQ(fullDocument.substr(0, end.wholeDivesLength) + end.closingText, expected);
      EXPECT_FALSE(run.file("dives.uddf").has_value());
    }
  }
}

}  // namespace
}  // namespace kolvenbrisander
