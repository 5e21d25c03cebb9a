// The entry point of the web page: one conversion per call, from the chosen
// file's name and bytes to the transcript and the document, through the same
// runConversion the program runs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "platform/web/web_platform.hpp"

namespace {

using emscripten::val;
using namespace kolvenbrisander;

bool isGiven(const val& value) { return !value.isUndefined() && !value.isNull(); }

// A copy of the bytes as a Uint8Array, whatever they hold.
val bytesToJs(std::string_view bytes) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(),
                                          reinterpret_cast<const unsigned char*>(bytes.data())));
}

std::optional<platform::LocalDateTime> fixedTime(const val& now) {
  if (!isGiven(now)) {
    return std::nullopt;
  }
  return platform::LocalDateTime{now["year"].as<int>(), now["month"].as<int>(),
                                 now["day"].as<int>(), now["hour"].as<int>(),
                                 now["minute"].as<int>()};
}

// The document format a request asks for: 'udcf' (the default, the program
// kolvenbrisander) or 'uddf' (kolvenbrisander-uddf); nothing for another text.
std::optional<DocumentFormat> requestedFormat(const val& format) {
  if (!isGiven(format)) {
    return DocumentFormat::udcf;
  }
  const std::string name = format.as<std::string>();
  if (name == "udcf") {
    return DocumentFormat::udcf;
  }
  if (name == "uddf") {
    return DocumentFormat::uddf;
  }
  return std::nullopt;
}

// convertLogbook({name, bytes, english, format, now}) -> {exitCode, transcript,
// diagnostics, documentName, document}
//   name:     the chosen file's name, taken as the line typed at the prompt
//   bytes:    its contents (Uint8Array), or null when it could not be read
//   english:  true for the program's "-e"
//   format:   optional, 'udcf' (the default: NAME.udc) or 'uddf' (NAME.uddf,
//             as kolvenbrisander-uddf writes it); another value gives a
//             failure and no conversion
//   now:      optional {year, month, day, hour, minute}; the browser's local
//             time when left out
// (a failure: {failure} with its words and nothing else); transcript and
// diagnostics are the bytes of standard output and standard error;
// documentName and document are null unless a document was written.
val convertLogbook(const val& request) {
  val result = val::object();
  try {
    const std::optional<DocumentFormat> format = requestedFormat(request["format"]);
    if (!format) {
      result.set("failure", std::string("unknown document format (udcf or uddf)"));
      return result;
    }
    const std::string name = request["name"].as<std::string>();
    std::optional<std::string> bytes;
    if (isGiven(request["bytes"])) {
      bytes = request["bytes"].as<std::string>();
    }
    std::vector<std::string> arguments;
    if (request["english"].as<bool>()) {
      arguments.emplace_back("-e");
    }
    platform::WebConsole console(name);
    platform::WebFileSystem files(name, std::move(bytes));
    platform::WebClock clock(fixedTime(request["now"]));
    platform::Platform services{console, files, clock};

    result.set("exitCode", runConversion(services, arguments, *format).exitCode);
    result.set("transcript", bytesToJs(console.screen()));
    result.set("diagnostics", bytesToJs(console.diagnostics()));
    if (const auto& document = files.document()) {
      result.set("documentName", document->name);
      result.set("document", bytesToJs(document->bytes));
    } else {
      result.set("documentName", val::null());
      result.set("document", val::null());
    }
  } catch (const std::exception& failure) {
    // Nothing but a full memory gets here; the page shows the words.
    result.set("failure", std::string(failure.what()));
  }
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kolvenbrisander) { emscripten::function("convertLogbook", &convertLogbook); }
