// The entry point of the web page: one conversion per call, from the chosen
// file's name and bytes to the transcript and the document, through the same
// runConversion the program runs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "combine/combine.hpp"
#include "driver/document_kinds.hpp"
#include "driver/driver.hpp"
#include "platform/web/json_text.hpp"
#include "platform/web/web_platform.hpp"
#include "udcf/udcf.hpp"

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

// The kind of document a request asks for: the kind of kDocumentKinds whose
// `format` it gives, UDCF (the program kolvenbrisander's) when it gives none;
// none for another text.
const DocumentKind* requestedKind(const val& format) {
  if (!isGiven(format)) {
    return &udcf::kDocumentKind;
  }
  const std::string name = format.as<std::string>();
  for (const DocumentKind* kind : kDocumentKinds) {
    if (kind->format == name) {
      return kind;
    }
  }
  return nullptr;
}

// The answer to a request that failed: {failure} with its words and nothing else.
val failureResult(const std::string& words) {
  val result = val::object();
  result.set("failure", words);
  return result;
}

// The answer to a request for a format that no kind has:
// "unknown document format (uddf or udcf)".
val unknownFormat() {
  std::string words = "unknown document format (";
  for (std::size_t i = 0; i < kDocumentKinds.size(); ++i) {
    words += i == 0 ? "" : i + 1 == kDocumentKinds.size() ? " or " : ", ";
    words += kDocumentKinds[i]->format;
  }
  return failureResult(words + ")");
}

// True when the page says the name chosen is a folder (request field `folder`).
bool isFolder(const val& logbook) {
  return isGiven(logbook["folder"]) && logbook["folder"].as<bool>();
}

// One run of the program on the page's platform: the logbook `bytes` under
// the name typed, into `result`'s fields as convertLogbook describes them.
void runOnPage(val& result, const std::string& name, const val& bytes, bool folder,
               const val& request, const DocumentKind& kind) {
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
  platform::WebFileSystem files(name, isGiven(bytes) ? bytes : val::null(), sink, folder);
  platform::WebClock clock(fixedTime(request["now"]));
  platform::Platform services{console, files, clock};
  RunReport report;

  result.set("exitCode", runConversion(services, arguments, kind, report).exitCode);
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
                                                            derivePaths(name, kind).documentPath,
                                                            collected ? &*collected : nullptr)
                                         : val::null());
}

// convertLogbook({name, bytes, folder, english, format, now, onDocumentBlock}) ->
//   {exitCode, transcript, diagnostics, documentName, documentLength, document,
//   diveMarks, earlyEnd}
//   name:     the chosen file's name, taken as the line typed at the prompt
//   bytes:    its contents (Uint8Array), or null when it could not be read
//   folder:   optional; true when the name chosen is a folder, which then
//             cannot be opened, as the program cannot open a directory
//   english:  true for the program's "-e"
//   format:   optional, the `format` of a kind of documentKinds(): 'udcf'
//             (the default: NAME.udc) or 'uddf' (NAME.uddf, as
//             kolvenbrisander-uddf writes it); another value gives a failure
//             and no conversion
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
  try {
    const DocumentKind* const kind = requestedKind(request["format"]);
    if (kind == nullptr) {
      return unknownFormat();
    }
    val result = val::object();
    runOnPage(result, request["name"].as<std::string>(), request["bytes"], isFolder(request),
              request, *kind);
    return result;
  } catch (const std::exception& failure) {
    // Nothing but a full memory gets here; the page shows the words.
    return failureResult(failure.what());
  }
}

// The page's logbook, read as the program reads it: no dives when the
// browser could not read the file, or the name chosen is a folder.
combine::LogbookScan scanOnPage(const val& logbook) {
  const std::string name = logbook["name"].as<std::string>();
  const val bytes = logbook["bytes"];
  platform::WebFileSystem files(name, isGiven(bytes) ? bytes : val::null(), {}, isFolder(logbook));
  std::unique_ptr<platform::InputFile> file;
  try {
    file = files.openForReading(name);
  } catch (const platform::SystemError&) {
    return {};
  }
  return combine::scanLogbook(std::move(file));
}

using platform::JsonText;

// A dive's start, duration, greatest depth and place, as the documents give
// them; null where the dive does not tell (a cut dive, a dive without profile).
void writeDiveValues(JsonText& out, const combine::DiveSummary& dive) {
  const bool written = !dive.cut && dive.profile;
  out.key("start");
  dive.startKnown ? out.value(combine::startText(dive)) : out.null();
  out.key("profile").value(written);
  out.key("duration");
  written ? out.value(std::int64_t{dive.durationSeconds()}) : out.null();
  out.key("greatestDepth");
  written ? out.value(combine::depthText(dive.greatestDepthCode)) : out.null();
  out.key("place");
  dive.placeKnown ? out.value(combine::placeText(dive.place)) : out.null();
}

// What the documents hold of a whole dive with profile beyond
// writeDiveValues: the header's values (all whole numbers), the alarms'
// stretches by the names of their kinds and the workload marks; null for
// another dive.
void writeProfileValues(JsonText& out, const combine::DiveSummary& dive) {
  const char* const fields[] = {"temperature", "endPressure", "surfaceInterval",
                                "altitude",    "alarms",      "workloadMarks"};
  if (dive.cut || !dive.profile) {
    for (const char* field : fields) {
      out.key(field).null();
    }
    return;
  }
  out.key("temperature").value(static_cast<std::int64_t>(dive.temperature));
  out.key("endPressure").value(static_cast<std::int64_t>(dive.endPressure));
  out.key("surfaceInterval");
  dive.surfaceIntervalInfinite ? out.null() : out.value(std::int64_t{dive.surfaceInterval});
  out.key("altitude").value(static_cast<std::int64_t>(dive.altitude));
  out.key("alarms").beginObject();
  for (std::size_t kind = 0; kind < combine::kAlarmKinds; ++kind) {
    out.key(combine::kAlarmNames[kind]).beginArray();
    for (const combine::AlarmStretch& stretch : dive.alarms[kind]) {
      out.beginObject()
          .key("onset")
          .value(std::int64_t{stretch.onset})
          .key("length")
          .value(std::int64_t{stretch.length})
          .endObject();
    }
    out.endArray();
  }
  out.endObject();
  out.key("workloadMarks").beginArray();
  for (const combine::WorkloadMark& mark : dive.workloadMarks) {
    out.beginObject()
        .key("sample")
        .value(std::int64_t{mark.sample})
        .key("mark")
        .value(std::int64_t{mark.mark})
        .endObject();
  }
  out.endArray();
}

// The JavaScript value of a JSON text.
val parsedJson(const JsonText& json) {
  const val text = val::global("TextDecoder").new_().call<val>("decode", memoryView(json.text()));
  return val::global("JSON").call<val>("parse", text);
}

void writeScan(JsonText& out, const combine::LogbookScan& scan) {
  out.beginObject();
  out.key("diveCount").value(std::int64_t{scan.diveCount});
  out.key("endedInDive");
  scan.endedInDive ? out.value(std::int64_t{*scan.endedInDive}) : out.null();
  out.key("dives").beginArray();
  for (const combine::DiveSummary& dive : scan.dives) {
    out.beginObject();
    out.key("number").value(std::int64_t{dive.number});
    out.key("cut").value(dive.cut);
    writeDiveValues(out, dive);
    out.endObject();
  }
  out.endArray();
  out.endObject();
}

// scanLogbook({name, bytes, folder}) -> {diveCount, endedInDive, dives}
//   name, bytes, folder: as for convertLogbook
//   diveCount:   the number of dives the logbook's header announces
//   endedInDive: null, or the number of the dive the logbook ends inside
//                (0: in its file header)
//   dives:       every dive read, in logbook order, a cut one last:
//                {number, cut, start, profile, duration, greatestDepth, place}
//     number:        in the logbook, from 1
//     cut:           true for the dive the logbook ends inside (in no document)
//     start:         "YYYY-MM-DDTHH:MM" (the UDDF document's datetime), null
//                    when the logbook ends before the dive's time
//     profile:       true for a whole dive with profile (one in the documents)
//     duration:      seconds from the first to the last sample (the UDDF
//                    document's diveduration); null without profile or cut
//     greatestDepth: metres as the documents write them ("10.0"); null as duration
//     place:         the place as the documents show it (the UDDF site's name);
//                    null when the logbook ends before it
// (a failure: {failure} with its words and nothing else). An unreadable file
// or a folder has no dives: {diveCount: 0, endedInDive: null, dives: []}.
val scanLogbook(const val& request) {
  try {
    JsonText json;
    writeScan(json, scanOnPage(request));
    return parsedJson(json);
  } catch (const std::exception& failure) {
    return failureResult(failure.what());
  }
}

// The logbook of all dives, where the browser keeps the logbooks: the
// header, then each chosen record copied from its logbook's bytes.
val assembleOnPage(const combine::CombinedLogbook& plan, const std::vector<val>& logbookBytes) {
  val out = val::global("Uint8Array").new_(static_cast<double>(plan.size));
  out.call<void>("set",
                 memoryView(std::string_view(reinterpret_cast<const char*>(plan.header.data()),
                                             plan.header.size())));
  double at = static_cast<double>(plan.header.size());
  for (const combine::LogbookPiece& piece : plan.pieces) {
    out.call<void>(
        "set",
        logbookBytes[piece.logbook].call<val>("subarray", static_cast<double>(piece.start),
                                              static_cast<double>(piece.end)),
        at);
    at += static_cast<double>(piece.end - piece.start);
  }
  return out;
}

void writeCopies(JsonText& out, const std::vector<combine::DiveCopy>& copies,
                 std::span<const combine::LogbookScan> scans,
                 const std::vector<std::string>& names) {
  out.beginArray();
  for (const combine::DiveCopy copy : copies) {
    out.beginObject()
        .key("logbook")
        .value(std::int64_t{copy.logbook})
        .key("name")
        .value(names[copy.logbook])
        .key("number")
        .value(std::int64_t{scans[copy.logbook].dives[copy.dive].number})
        .endObject();
  }
  out.endArray();
}

// The list of dives of combineLogbooks, and the count of those with a number.
std::size_t writeListedDives(JsonText& out, std::span<const combine::ListedDive> rows,
                             std::span<const combine::LogbookScan> scans,
                             const std::vector<std::string>& names) {
  std::size_t numbered = 0;
  out.beginArray();
  for (const combine::ListedDive& row : rows) {
    const combine::DiveSummary& written = scans[row.chosen.logbook].dives[row.chosen.dive];
    out.beginObject();
    writeDiveValues(out, written);
    writeProfileValues(out, written);
    out.key("cut").value(row.copies.empty());
    out.key("number");
    row.documentNumber > 0 ? out.value(std::int64_t{row.documentNumber}) : out.null();
    out.key("copies");
    writeCopies(out, row.copies, scans, names);
    out.key("cutCopies");
    writeCopies(out, row.cutCopies, scans, names);
    out.key("chosen")
        .beginObject()
        .key("logbook")
        .value(std::int64_t{row.chosen.logbook})
        .key("number")
        .value(std::int64_t{written.number})
        .key("from")
        .value(static_cast<std::int64_t>(written.recordStart))
        .key("to")
        .value(static_cast<std::int64_t>(written.recordEnd))
        .endObject();
    out.endObject();
    numbered += row.documentNumber > 0 ? 1 : 0;
  }
  out.endArray();
  return numbered;
}

// combineLogbooks({logbooks: [{name, bytes, folder}], name, english, format,
//                  now, onDocumentBlock}) ->
//   {logbooks, dives, sampleSeconds, tooManyDives, exitCode, transcript,
//    diagnostics, documentName, documentLength, document, diveMarks, earlyEnd}
//   logbooks:  the chosen logbooks in the page's order, each as convertLogbook
//              takes it; english, format, now, onDocumentBlock as there
//   name:      optional; the name under which the logbook of all dives is
//              converted, as if typed (dives-all.log when left out): the
//              page gives one that no chosen logbook's document clashes with
//   logbooks (result): each logbook's scanLogbook result, in the same order
//   dives:     every distinct dive of all logbooks once, in the order of its
//              start (dives of the same start in the order they first appear;
//              not a cut dive whose start its logbook does not hold, which
//              may be any dive):
//              {start, profile, duration, greatestDepth, place, temperature,
//               endPressure, surfaceInterval, altitude, alarms, workloadMarks,
//               cut, number, copies, cutCopies, chosen}
//     start ... place: as scanLogbook gives them, of the copy written (the
//              whole copy with the longest place, the first of those)
//     temperature ... workloadMarks: as the documents have them, of the copy
//              written; null unless it is a whole dive with profile:
//       temperature:     whole degrees Celsius
//       endPressure:     the whole bar left in the tank
//       surfaceInterval: minutes; null for none (the documents' infinity)
//       altitude:        metres, 0 at sea level
//       alarms:          {rbt, ascent, deco, breath}, for each kind of alarm
//                        its stretches [{onset, length}]: from the sample where
//                        it goes off, for `length` samples in a row. Samples
//                        are counted from the dive's first, at 0 s and 0 m:
//                        sample n lies n x 20 s into the dive
//       workloadMarks:   [{sample, mark}], mark 1, 2 or 4, samples as there
//   sampleSeconds: the seconds from one sample to the next (20)
//     chosen:  the copy written, {logbook, number, from, to}: as in copies;
//              from and to are where its record lies in the logbook's bytes,
//              to give diveSamples
//     cut:     true when the dive is whole in no logbook (in no document)
//     number:  its number in the document of all dives, from 1; null when it
//              is in none (no profile, or cut)
//     copies:  the whole copies, [{logbook, name, number}]: the logbook's
//              index in `logbooks`, its name, the dive's number in it
//     cutCopies: the copies cut off by an early end with the same start, alike
//   Two dives are the same where both are whole and have the same start to
//   the minute, the same duration and the same greatest depth (without
//   profile: the same start and place); a cut dive joins the first whole
//   dive of its start. The rest is convertLogbook's result for the logbook
//   of every numbered dive (each one's own record, whole), converted under
//   `name` (dives-all.log: documentName dives-all.udc or dives-all.uddf, and
//   the UDCF comments say "contained in dives-all.log"). When no dive has a
//   number those fields are null (exitCode too), and so they are, with
//   tooManyDives true, when more than 65535 have, the most a logbook holds.
// (a failure: {failure} with its words and nothing else; where the browser
// gave the converter no more memory, {failure, outOfMemory: true}).
val combineLogbooks(const val& request) {
  val result = val::object();
  try {
    const DocumentKind* const kind = requestedKind(request["format"]);
    if (kind == nullptr) {
      return unknownFormat();
    }
    const val logbooks = request["logbooks"];
    const auto count = logbooks["length"].as<unsigned>();
    std::vector<combine::LogbookScan> scans;
    std::vector<std::string> names;
    std::vector<val> bytes;
    for (unsigned i = 0; i < count; ++i) {
      const val logbook = logbooks[i];
      scans.push_back(scanOnPage(logbook));
      names.push_back(logbook["name"].as<std::string>());
      bytes.push_back(logbook["bytes"]);
    }
    JsonText scanned;
    scanned.beginArray();
    for (const combine::LogbookScan& scan : scans) {
      writeScan(scanned, scan);
    }
    scanned.endArray();
    result.set("logbooks", parsedJson(scanned));

    const std::vector<combine::ListedDive> rows = combine::listDives(scans);
    result.set("sampleSeconds", combine::kSecondsPerSample);
    std::size_t numbered = 0;
    {
      JsonText dives;
      numbered = writeListedDives(dives, rows, scans, names);
      result.set("dives", parsedJson(dives));
    }

    const std::optional<combine::CombinedLogbook> plan = combine::planCombinedLogbook(scans, rows);
    result.set("tooManyDives", numbered > combine::kMostDives);
    if (!plan) {
      for (const char* field : {"exitCode", "transcript", "diagnostics", "documentName",
                                "documentLength", "document", "diveMarks", "earlyEnd"}) {
        result.set(field, val::null());
      }
      return result;
    }
    const val combined = assembleOnPage(*plan, bytes);
    const std::string name = isGiven(request["name"]) ? request["name"].as<std::string>()
                                                      : std::string(combine::kCombinedLogbookName);
    runOnPage(result, name, combined, false, request, *kind);
  } catch (const std::bad_alloc&) {
    // Scanning or assembling the logbooks, before the run that handles its own.
    val failure = failureResult("out of memory");
    failure.set("outOfMemory", true);
    return failure;
  } catch (const std::exception& failure) {
    // As for convertLogbook: a full memory.
    return failureResult(failure.what());
  }
  return result;
}

// diveSamples({bytes}) -> {depths, alarms}
//   bytes:  a dive's record, the bytes of its logbook from `from` to `to` of
//           its combineLogbooks entry's `chosen`
//   depths: Float64Array, the depth of each sample in metres as the documents
//           write it (one decimal), the fixed first sample at 0 m included
//   alarms: Uint8Array, the alarms of each sample, one bit per kind (rbt 1,
//           ascent 2, deco 4, breath 8)
// Both are empty for a record without profile or cut short
// (a failure: {failure} with its words and nothing else).
val diveSamples(const val& request) {
  try {
    const val record = request["bytes"];
    const auto length = record["length"].as<double>();
    const std::array<std::uint8_t, 12> header = combine::logbookHeader(1);
    val logbook = val::global("Uint8Array").new_(static_cast<double>(header.size()) + length);
    logbook.call<void>("set", memoryView(std::string_view(
                                  reinterpret_cast<const char*>(header.data()), header.size())));
    logbook.call<void>("set", record, static_cast<double>(header.size()));
    const std::string name(combine::kCombinedLogbookName);
    platform::WebFileSystem files(name, logbook, {});
    const std::vector<combine::DiveSample> samples =
        combine::readSamples(files.openForReading(name));
    std::vector<double> depths;
    std::vector<std::uint8_t> alarms;
    depths.reserve(samples.size());
    alarms.reserve(samples.size());
    for (const combine::DiveSample& sample : samples) {
      depths.push_back(combine::depthMetres(sample.depthCode));
      alarms.push_back(static_cast<std::uint8_t>(sample.alarms));
    }
    val out = val::object();
    out.set("depths", val::global("Float64Array")
                          .new_(val(emscripten::typed_memory_view(depths.size(), depths.data()))));
    out.set("alarms", val::global("Uint8Array")
                          .new_(val(emscripten::typed_memory_view(alarms.size(), alarms.data()))));
    return out;
  } catch (const std::exception& failure) {
    return failureResult(failure.what());
  }
}

// The names of the kinds of alarm, in the order of their bits:
// ['rbt', 'ascent', 'deco', 'breath'].
val alarmKinds() {
  val out = val::array();
  for (const std::string_view name : combine::kAlarmNames) {
    out.call<void>("push", std::string(name));
  }
  return out;
}

// documentKinds() -> [{format, name, extension, program}]
//   every kind of document the converter writes, in the order the page's
//   choice offers them, the first chosen until the user chooses another:
//   format:    what a request gives as its `format` for it ('uddf')
//   name:      the format's name ('UDDF')
//   extension: its documents' extension without the dot ('uddf')
//   program:   the program that writes it ('kolvenbrisander-uddf')
val documentKinds() {
  val out = val::array();
  for (const DocumentKind* kind : kDocumentKinds) {
    val described = val::object();
    described.set("format", std::string(kind->format));
    described.set("name", std::string(kind->name));
    described.set("extension", std::string(kind->extension));
    described.set("program", std::string(kind->program));
    out.call<void>("push", described);
  }
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kolvenbrisander) {
  emscripten::function("convertLogbook", &convertLogbook);
  emscripten::function("scanLogbook", &scanLogbook);
  emscripten::function("combineLogbooks", &combineLogbooks);
  emscripten::function("diveSamples", &diveSamples);
  emscripten::function("alarmKinds", &alarmKinds);
  emscripten::function("documentKinds", &documentKinds);
}
