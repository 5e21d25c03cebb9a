// The entry point of the web page: one conversion per call, from the chosen
// file's name and bytes to the transcript and the document, through the same
// runConversion the program runs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "platform/web/web_platform.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace {

using emscripten::val;
using namespace kolvenbrisander;

bool isGiven(const val& value) { return !value.isUndefined() && !value.isNull(); }

val memoryView(std::string_view bytes) {
  return val(emscripten::typed_memory_view(bytes.size(),
                                           reinterpret_cast<const unsigned char*>(bytes.data())));
}

// A copy of the bytes as a Uint8Array, whatever they hold.
val bytesToJs(std::string_view bytes) { return val::global("Uint8Array").new_(memoryView(bytes)); }

std::optional<platform::LocalDateTime> fixedTime(const val& now) {
  if (!isGiven(now)) {
    return std::nullopt;
  }
  return platform::LocalDateTime{now["year"].as<int>(), now["month"].as<int>(),
                                 now["day"].as<int>(), now["hour"].as<int>(),
                                 now["minute"].as<int>()};
}

// The blocks of a document kept as Uint8Arrays, for a caller that wants the
// document as one array at the end.
struct CollectedBlocks {
  val blocks = val::array();

  // The first `length` bytes of the blocks, then `more`, as one Uint8Array.
  val join(std::uint64_t length, std::string_view more = {}) const {
    val out = val::global("Uint8Array").new_(static_cast<double>(length + more.size()));
    std::uint64_t at = 0;
    const auto count = blocks["length"].as<unsigned>();
    for (unsigned i = 0; i < count && at < length; ++i) {
      val block = blocks[i];
      const auto size = std::min<std::uint64_t>(block["length"].as<double>(), length - at);
      out.call<void>("set", block.call<val>("subarray", 0, static_cast<double>(size)),
                     static_cast<double>(at));
      at += size;
    }
    out.call<void>("set", memoryView(more), static_cast<double>(at));
    return out;
  }
};

// The dives converted whole before the logbook ended, as a document of their
// own: the first `handedLength` bytes the sink has had, then `unhandedText`
// (together the first `length` bytes of the document's text), then
// `closingText`.
val describeEarlyEnd(const EarlyEnd& end, const std::string& documentPath,
                     const CollectedBlocks* collected) {
  val out = val::object();
  const unsigned wholeDives = end.diveNumber - 1u;
  out.set("dive", end.diveNumber);
  out.set("diveCount", end.diveCount);
  out.set("wholeDives", wholeDives);
  out.set("length", static_cast<double>(end.wholeDivesLength));
  const std::uint64_t handed = end.wholeDivesLength - end.unhandedText.size();
  out.set("handedLength", static_cast<double>(handed));
  out.set("unhandedText", bytesToJs(end.unhandedText));
  out.set("closingText", bytesToJs(end.closingText));
  if (wholeDives == 0) {
    out.set("documentName", val::null());
    out.set("document", val::null());
    return out;
  }
  // "dives.udc" -> "dives-complete-1-5.udc": nobody takes it for the whole logbook.
  const std::size_t dot = documentPath.rfind('.');
  out.set("documentName", documentPath.substr(0, dot) + "-complete-1-" +
                              std::to_string(wholeDives) + documentPath.substr(dot));
  if (collected != nullptr) {
    out.set("document", collected->join(handed, end.unhandedText + end.closingText));
  } else {
    out.set("document", val::null());
  }
  return out;
}

// The kind of document a request asks for: 'udcf' (the default, the program
// kolvenbrisander) or 'uddf' (kolvenbrisander-uddf); none for another text.
const DocumentKind* requestedKind(const val& format) {
  if (!isGiven(format)) {
    return &udcf::kDocumentKind;
  }
  const std::string name = format.as<std::string>();
  if (name == "udcf") {
    return &udcf::kDocumentKind;
  }
  if (name == "uddf") {
    return &uddf::kDocumentKind;
  }
  return nullptr;
}

// convertLogbook({name, bytes, folder, english, format, now, onDocumentBlock}) ->
//   {exitCode, transcript, diagnostics, documentName, documentLength, document,
//   diveMarks, earlyEnd}
//   name:     the chosen file's name, taken as the line typed at the prompt
//   bytes:    its contents (Uint8Array), or null when it could not be read
//   folder:   optional; true when the name chosen is a folder, which then
//             cannot be opened, as the program cannot open a directory
//   english:  true for the program's "-e"
//   format:   optional, 'udcf' (the default: NAME.udc) or 'uddf' (NAME.uddf,
//             as kolvenbrisander-uddf writes it); another value gives a
//             failure and no conversion
//   now:      optional {year, month, day, hour, minute}; the browser's local
//             time when left out
//   onDocumentBlock: optional; called with each block of the document's text
//             as it is written (a view valid only during the call: copy it),
//             returns false when there is no room for it. Without it the
//             blocks are gathered into `document`.
// (a failure: {failure} with its words and nothing else); transcript and
// diagnostics are the bytes of standard output and standard error;
// documentName, documentLength and document are null unless a document was
// written. diveMarks gives the document's length before each dive and after
// the last whole one: dive n's text, empty for a dive without profile, lies
// between diveMarks[n - 1] and diveMarks[n]. earlyEnd is null unless the
// logbook ended early during its dives: {dive, diveCount, wholeDives, length,
// handedLength, unhandedText, closingText, documentName, document} tells where
// it ended and how to make the document of the dives before it (documentName
// null when there are none), in the chosen format.
val convertLogbook(const val& request) {
  val result = val::object();
  try {
    const DocumentKind* const kind = requestedKind(request["format"]);
    if (kind == nullptr) {
      result.set("failure", std::string("unknown document format (udcf or uddf)"));
      return result;
    }
    const std::string name = request["name"].as<std::string>();
    std::vector<std::string> arguments;
    if (request["english"].as<bool>()) {
      arguments.emplace_back("-e");
    }
    const val onBlock = request["onDocumentBlock"];
    std::optional<CollectedBlocks> collected;
    platform::WebFileSystem::DocumentSink sink;
    if (isGiven(onBlock)) {
      sink = [&onBlock](std::string_view block) { return onBlock(memoryView(block)).as<bool>(); };
    } else {
      collected.emplace();
      sink = [&collected](std::string_view block) {
        collected->blocks.call<void>("push", bytesToJs(block));
        return true;
      };
    }
    platform::WebConsole console(name);
    const val bytes = request["bytes"];
    const bool folder = isGiven(request["folder"]) && request["folder"].as<bool>();
    platform::WebFileSystem files(name, isGiven(bytes) ? bytes : val::null(), sink, folder);
    platform::WebClock clock(fixedTime(request["now"]));
    platform::Platform services{console, files, clock};
    RunReport report;

    result.set("exitCode", runConversion(services, arguments, *kind, report).exitCode);
    result.set("transcript", bytesToJs(console.screen()));
    result.set("diagnostics", bytesToJs(console.diagnostics()));
    if (const auto& document = files.document()) {
      result.set("documentName", document->name);
      result.set("documentLength", static_cast<double>(document->length));
      result.set("document", collected ? collected->join(document->length) : val::null());
    } else {
      result.set("documentName", val::null());
      result.set("documentLength", val::null());
      result.set("document", val::null());
    }
    val marks = val::array();
    for (const std::uint64_t mark : report.diveMarks) {
      marks.call<void>("push", static_cast<double>(mark));
    }
    result.set("diveMarks", marks);
    result.set("earlyEnd", report.earlyEnd ? describeEarlyEnd(*report.earlyEnd,
                                                              derivePaths(name, *kind).documentPath,
                                                              collected ? &*collected : nullptr)
                                           : val::null());
  } catch (const std::exception& failure) {
    // Nothing but a full memory gets here; the page shows the words.
    result.set("failure", std::string(failure.what()));
  }
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kolvenbrisander) { emscripten::function("convertLogbook", &convertLogbook); }
