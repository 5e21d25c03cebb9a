/*
 * Runs the conversion in memory and reads the resulting .udc document back with libxml2, walking
 * the tree by hand through children and text. One test checks counts, dates and an escaped place
 * over a longer logbook. The other feeds bytes that are illegal in XML or in UTF-8 through the
 * place and the typed path.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

#include "in_memory_run.hpp"
#include "logbook_builder.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::LogbookBuilder;

// Frees the parsed tree; the node pointers the tests take from it do not own anything.
struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string text(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string result = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return result;
}

// Parses as a strict reader does: no recovery, no network, no entity
// loading, and no encoding but the UTF-8 that XML assumes without a
// declaration.
std::unique_ptr<xmlDoc, DocumentDeleter> parseStrictly(const std::string& document) {
  return std::unique_ptr<xmlDoc, DocumentDeleter>(
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "dives.udc", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Looks at direct children only and skips text and comment nodes. Callers use at(0), which throws
// when the element is missing and so fails the test.
std::vector<xmlNode*> children(xmlNode* parent, std::string_view name) {
  std::vector<xmlNode*> found;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(child->name)) {
      found.push_back(child);
    }
  }
  return found;
}

TEST(WellFormedDocument, ARealisticLogbookReadsBackThroughAStrictXmlParser) {
  LogbookBuilder builder;
  std::size_t expectedSamples = 0;
  for (int i = 0; i < 12; ++i) {
    Dive dive;
    dive.dayNumber = 146100 + 3 * i;
    dive.place = i == 4 ? "Rock & <Roll> Reef" : "Site " + std::to_string(i);
    dive.surfaceIntervalInfinite = i == 0;
    // True for dives 2 and 7, which leaves ten of the twelve in the document.
    if (i % 5 == 2) {
      dive.hasProfile = false;
    } else {
      dive.samples =
          test_support::plausibleProfile(60 + 17 * i, 10.0 + i, static_cast<unsigned>(i));
      expectedSamples += dive.samples.size();  // the fixed first line replaces the silent group
    }
    builder.add(dive);
  }
  test_support::InMemoryRun run;
  // The double hyphen in the folder name is deliberate: the document names its logbook in XML
  // comments, where "--" is forbidden.
  run.console.input = "../logbooks--2000/dives\n";
  run.files.files["../logbooks--2000/dives.log"] = builder.build();
  ASSERT_EQ(run.run({"-e"}), 0);
  const std::string document = *run.file("../logbooks--2000/dives.udc");

  const auto parsed = parseStrictly(document);
  ASSERT_NE(parsed, nullptr) << "the document is not well-formed XML";
  xmlNode* root = xmlDocGetRootElement(parsed.get());
  ASSERT_STREQ(reinterpret_cast<const char*>(root->name), "profile");
  // Returns a copy of the attribute's value, which has to be freed.
  xmlChar* version = xmlGetProp(root, reinterpret_cast<const xmlChar*>("udcf"));
  EXPECT_STREQ(reinterpret_cast<const char*>(version), "1");
  xmlFree(version);

  const auto repgroups = children(root, "repgroup");
  ASSERT_EQ(repgroups.size(), 1u);
  const auto dives = children(repgroups[0], "dive");
  ASSERT_EQ(dives.size(), 10u);  // 12 dives, 2 without profile

  // Day number 146097 is 1 January 2000, so 146100 is the 4th.
  const auto date = children(dives[0], "date").at(0);
  EXPECT_EQ(text(children(date, "year").at(0)), "2000");
  EXPECT_EQ(text(children(date, "month").at(0)), "1");
  EXPECT_EQ(text(children(date, "day").at(0)), "4");
  // Dive 2 was left out, so the dive built with i = 4 stands at index 3.
  EXPECT_EQ(text(children(dives[3], "place").at(0)), "Rock & <Roll> Reef");

  std::size_t samples = 0;
  for (xmlNode* dive : dives) {
    samples += children(children(dive, "samples").at(0), "d").size();
  }
  EXPECT_EQ(samples, expectedSamples);
}

TEST(WellFormedDocument, PlaceAndPathReadBackAsUnicodeWhateverTheirBytes) {
  Dive dive;
  dive.place = "K\x94nigssee";                      // code page 437
  dive.placeDetail = "\x01<Bucht> & \xE1\r\n\x7F";  // controls, markup, line end
  test_support::InMemoryRun run;
  const std::string typed = "Tauchg\xE4nge--\xED\xA0\x80\x1B\xEF\xBF\xBE";  // Latin-1, surrogate
  run.console.input = typed + "\n";
  // The file is stored under the raw bytes as typed; replacing characters concerns the document,
  // not the file name.
  run.files.files[typed + ".log"] = LogbookBuilder().add(dive).build();
  ASSERT_EQ(run.run(), 0);

  const auto parsed = parseStrictly(*run.file(typed + ".udc"));
  ASSERT_NE(parsed, nullptr) << "the document is not well-formed UTF-8 XML";
  const auto dives =
      children(children(xmlDocGetRootElement(parsed.get()), "repgroup").at(0), "dive");
  ASSERT_EQ(dives.size(), 1u);
  // Byte E1 is the sharp s in code page 437. The control bytes, CR and LF included, become one
  // U+FFFD each.
  EXPECT_EQ(text(children(dives[0], "place").at(0)),
            "K\u00F6nigssee, \uFFFD<Bucht> & \u00DF\uFFFD\uFFFD\uFFFD");
  xmlNode* comment = dives[0]->children;
  while (comment != nullptr && comment->type != XML_COMMENT_NODE) {
    comment = comment->next;
  }
  ASSERT_NE(comment, nullptr);
  // The lone E4 gives one U+FFFD and "--" is split by a space. The five at the end are three for
  // the surrogate's bytes, one for the escape byte and one for U+FFFE, which is valid UTF-8 but
  // not allowed in XML.
  EXPECT_EQ(text(comment),
            " dive 1 out of 1 contained in Tauchg\uFFFDnge- -\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD.log ");
}

}  // namespace
}  // namespace kolvenbrisander
