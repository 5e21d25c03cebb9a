// The document of all dives: each dive of several logbooks once, in the
// order of its start, as in its own logbook's document; well-formed, and
// for UDDF valid against the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "combine/combine.hpp"
#include "combine_fixture.hpp"
#include "document_lines.hpp"
#include "in_memory_run.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"
#include "xml_reading.hpp"

namespace kolvenbrisander {
namespace {

using combine::DiveSummary;
using combine::ListedDive;
using combine::LogbookScan;
using test_support::InMemoryRun;
using test_support::kLogbookNames;
using test_support::ThreeLogbooks;

// The document of all dives next to each logbook's own.
struct Documents {
  std::string combined;
  std::vector<std::string> single;
  // In the order of the logbooks, as single is too, so a row's chosen.logbook indexes both.
  std::vector<LogbookScan> scans;
  // Each row points into scans by logbook and dive, so the two are kept together.
  std::vector<ListedDive> rows;
};

// Runs the whole program on an in-memory file, with the logbook's name typed at the console, and
// hands back the document it wrote.
std::string convert(const std::string& name, const std::string& logbook, const DocumentKind& kind) {
  InMemoryRun run;
  run.console.input = name + "\n";
  run.files.files[name] = logbook;
  run.run({"-e"}, kind);
  EXPECT_EQ(run.exitCode, 0) << run.console.screen;
  // The name up to and including its last dot is kept and the extension put behind it: "first.log"
  // gives "first." and then the kind's extension.
  const std::size_t dot = name.rfind('.');
  return run.file(name.substr(0, dot + 1) + std::string(kind.extension)).value_or("");
}

// Scans the three logbooks, lists their dives, assembles one logbook from the plan and converts it
// like any other. The plan's failure leaves combined empty, while the single documents are still
// made.
Documents convertAll(const DocumentKind& kind) {
  const ThreeLogbooks three;
  Documents documents;
  documents.scans = three.scans();
  documents.rows = combine::listDives(documents.scans);
  const auto plan = combine::planCombinedLogbook(documents.scans, documents.rows);
  EXPECT_TRUE(plan.has_value());
  if (plan) {
    // Views into three's strings, in the order in which they were scanned: the plan was made from
    // those scans, and three has to outlive the views.
    const std::vector<std::string_view> bytes(three.logbooks.begin(), three.logbooks.end());
    const std::string logbook = combine::assembleLogbook(*plan, bytes);
    EXPECT_EQ(logbook.size(), plan->size);
    documents.combined = convert(std::string(combine::kCombinedLogbookName), logbook, kind);
  }
  // The whole dives alone are converted here, not the cut logbooks. A cut dive is the last of its
  // logbook, so the whole ones keep the numbers the scan gave them.
  for (std::size_t i = 0; i < three.wholeDives.size(); ++i) {
    documents.single.push_back(
        convert(std::string(kLogbookNames[i]) + ".log", three.wholeDives[i], kind));
  }
  return documents;
}

// The lines of the dive element whose comment begins so.
std::vector<std::string> udcfDive(const std::string& document, const std::string& comment) {
  const std::vector<std::string> lines = test_support::documentLines(document);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "  <dive>" && lines[i + 1].starts_with(comment)) {
      std::vector<std::string> dive;
      for (std::size_t j = i; j < lines.size(); ++j) {
        dive.push_back(lines[j]);
        if (lines[j] == "  </dive>") {
          break;
        }
      }
      return dive;
    }
  }
  // One line instead of none: callers that ask for more than two lines fail, and the text names
  // the comment that was sought.
  return {"<no dive with the comment " + comment + ">"};
}

TEST(DocumentOfAllDives, UdcfEachDiveAsInItsOwnLogbooksDocumentInTheListsOrder) {
  const Documents documents = convertAll(udcf::kDocumentKind);
  using namespace test_support::xml_reading;
  ASSERT_NE(parseStrictly(documents.combined), nullptr) << "not well-formed";
  // The same frame up to the first dive.
  const auto frame = [](const std::string& document) {
    std::vector<std::string> lines = test_support::documentLines(document);
    // Nothing ahead of the first dive may depend on the logbook, as the two differ in name and in
    // number of dives.
    lines.erase(std::find(lines.begin(), lines.end(), "  <dive>"), lines.end());
    return lines;
  };
  EXPECT_FALSE(frame(documents.combined).empty());
  EXPECT_TRUE(test_support::sameLines(frame(documents.combined), frame(documents.single[0])));

  std::uint32_t written = 0;
  for (const ListedDive& row : documents.rows) {
    // 0 marks a dive that is in no document: the one without profile and the one whole nowhere.
    if (row.documentNumber == 0) {
      continue;
    }
    ++written;
    const std::string number = std::to_string(row.documentNumber);
    SCOPED_TRACE("dive " + number);
    std::vector<std::string> combined =
        udcfDive(documents.combined, "    <!-- dive " + number + " out of");
    // Guards the access to the second line and the erasing of it below.
    ASSERT_GT(combined.size(), 2u);
    EXPECT_EQ(combined[1], "    <!-- dive " + number + " out of 5 contained in dives-all.log -->");
    // The dive's number in its own logbook: row 4 is written from the third dive of the second
    // logbook, so dive 4 here is compared with dive 3 there.
    const DiveSummary& own = documents.scans[row.chosen.logbook].dives[row.chosen.dive];
    std::vector<std::string> single =
        udcfDive(documents.single[row.chosen.logbook],
                 "    <!-- dive " + std::to_string(own.number) + " out of");
    ASSERT_GT(single.size(), 2u);
    // The comment holds the dive's number and the logbook's name, which differ by design; all
    // other lines must agree.
    combined.erase(combined.begin() + 1);
    single.erase(single.begin() + 1);
    EXPECT_TRUE(test_support::sameLines(combined, single));
  }
  // Seven rows less the two numbered 0; it also keeps the loop from passing without having
  // compared anything.
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(udcfDive(documents.combined, "    <!-- dive 4 out of")[2],
            "    <place>Wrack, Nord</place>");
  EXPECT_EQ(udcfDive(documents.combined, "    <!-- dive 6 out of").front(),
            "<no dive with the comment     <!-- dive 6 out of>");
}

TEST(DocumentOfAllDives, UddfValidEachDiveAsInItsOwnLogbooksDocumentInTheListsOrder) {
  using namespace test_support::xml_reading;
  if (!referenceAvailable(kSchema)) {
    return;
  }
  const Documents documents = convertAll(uddf::kDocumentKind);
  const Document combined = parseStrictly(documents.combined);
  ASSERT_NE(combined, nullptr) << "not well-formed";
  EXPECT_EQ(schemaErrors(combined.get()), "");
  EXPECT_EQ(select(combined.get(),
                   "//u:repetitiongroup/u:dive/u:informationbeforedive/"
                   "u:divenumber"),
            (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Every value but the number, in document order, and the name of the site it links to.
  const auto values = [](xmlDoc* document, const std::string& id) {
    const std::string dive = "//u:repetitiongroup/u:dive[@id='" + id + "']";
    // Elements without child elements, which hold the values themselves.
    std::vector<std::string> found =
        select(document, dive + "//*[not(*) and not(self::u:divenumber)]");
    // The site is followed to its name, so the ids that link dive and site may differ between the
    // documents.
    for (const std::string& site :
         select(document, "//u:divesite/u:site[@id=" + dive +
                              "/u:informationbeforedive/u:link/@ref]/u:name")) {
      found.push_back("site " + site);
    }
    return found;
  };

  // Keeps the parsed documents alive while the loop below reads them through plain pointers.
  std::vector<Document> single;
  for (const std::string& document : documents.single) {
    single.push_back(parseStrictly(document));
    ASSERT_NE(single.back(), nullptr);
  }
  for (const ListedDive& row : documents.rows) {
    if (row.documentNumber == 0) {
      continue;
    }
    SCOPED_TRACE("dive " + std::to_string(row.documentNumber));
    const DiveSummary& own = documents.scans[row.chosen.logbook].dives[row.chosen.dive];
    const std::vector<std::string> expected =
        values(single[row.chosen.logbook].get(), "dive" + std::to_string(own.number));
    // An id that matches nothing would give two empty lists, and those would be equal.
    EXPECT_GT(expected.size(), 40u);
    EXPECT_EQ(values(combined.get(), "dive" + std::to_string(row.documentNumber)), expected);
  }
  // Four sites for five dives: dives 2 and 3 are both at Riff, which is written once, where it
  // first occurs.
  EXPECT_EQ(select(combined.get(), "//u:divesite/u:site/u:name"),
            (std::vector<std::string>{"Kanal", "Riff", "Wrack, Nord", "Bucht"}));
}

}  // namespace
}  // namespace kolvenbrisander
