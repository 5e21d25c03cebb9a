#pragma once

// Reading documents back for the tests: a strict XML parser, the UDDF
// schema's verdict and XPath selections (libxml2). The schema and
// Subsurface's stylesheet are third-party files beside the project
// (../shared); where they are missing the tests say so, and fail when
// KOLVEN_REQUIRE_ALL_TESTS is set, as in CI.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kolvenbrisander::test_support::xml_reading {

inline const std::filesystem::path kSchema = KOLVEN_UDDF_SCHEMA;
inline const std::filesystem::path kStylesheet = KOLVEN_SUBSURFACE_UDDF_STYLESHEET;

// False, with the test skipped (or failed, in CI), where a reference file or
// the tool that uses it is missing.
inline bool referenceAvailable(const std::filesystem::path& path, const char* tool = nullptr) {
  std::string missing;
  if (!std::filesystem::exists(path)) {
    missing = "missing reference file " + path.string() +
              " (from the folder ../shared beside the project)";
  } else if (tool != nullptr &&
             std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
    missing = std::string("missing tool ") + tool;
  }
  if (missing.empty()) {
    return true;
  }
  if (std::getenv("KOLVEN_REQUIRE_ALL_TESTS") != nullptr) {
    ADD_FAILURE() << "cannot run: " << missing;
  } else {
    [&missing] { GTEST_SKIP() << "skipped: " << missing; }();
  }
  return false;
}

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

inline Document parseStrictly(const std::string& text) {
  return Document(xmlReadMemory(text.data(), static_cast<int>(text.size()), "dives.uddf", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// The schema's verdict on a document, as `xmllint --noout --nonet --schema`
// gives it: empty when valid, else the validator's messages.
inline std::string schemaErrors(xmlDoc* document) {
  std::string errors;
  xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(kSchema.c_str());
  xmlSchema* schema = xmlSchemaParse(parser);
  if (schema == nullptr) {
    xmlSchemaFreeParserCtxt(parser);
    return "the schema could not be read";
  }
  xmlSchemaValidCtxt* validator = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(
      validator,
      [](void* sink, xmlError* error) {
        static_cast<std::string*>(sink)->append(error->message != nullptr ? error->message : "?");
      },
      &errors);
  if (xmlSchemaValidateDoc(validator, document) != 0 && errors.empty()) {
    errors = "invalid";
  }
  xmlSchemaFreeValidCtxt(validator);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  return errors;
}

// The texts of the nodes an XPath expression selects; `u:` is UDDF's namespace.
inline std::vector<std::string> select(xmlDoc* document, const std::string& path) {
  std::vector<std::string> found;
  xmlXPathContext* context = xmlXPathNewContext(document);
  xmlXPathRegisterNs(context, BAD_CAST "u", BAD_CAST "http://www.streit.cc/uddf/3.2/");
  xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST path.c_str(), context);
  if (result != nullptr && result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      found.emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return found;
}

inline std::string only(xmlDoc* document, const std::string& path) {
  const std::vector<std::string> found = select(document, path);
  return found.size() == 1 ? found.front() : "<" + std::to_string(found.size()) + " nodes>";
}

}  // namespace kolvenbrisander::test_support::xml_reading
