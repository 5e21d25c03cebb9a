#include "platform/web/web_platform.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

// Fills fields[0..4] with the browser's local year, month, day, hour and minute.
EM_JS(void, readBrowserLocalTime, (int* fields), {
  const now = new Date();
  const values =
      [ now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(), now.getMinutes() ];
  for (let i = 0; i < values.length; i++) {
    HEAP32[(fields >> 2) + i] = values[i];
  }
});

namespace kolvenbrisander::platform {

namespace {

// A browser has no error numbers of its own. The failures the page can meet
// carry the numbers the program gives for them on Linux, so that a
// conversion ends with the same exit code in both.
constexpr int kNoSuchFile = 2;    // ENOENT
constexpr int kNoMemory = 12;     // ENOMEM; a full memory is the page's full medium
constexpr int kIsDirectory = 21;  // EISDIR
constexpr std::string_view kNoSuchFileReason = "No such file or directory";
constexpr std::string_view kNoMemoryReason = "Cannot allocate memory";
constexpr std::string_view kIsDirectoryReason = "Is a directory";

// The page's one logbook; every other path names nothing.
constexpr FileIdentity kLogbookIdentity{0, 1, 0};

// Reads the chosen file's bytes where the browser keeps them, a block at a
// time, so that the logbook never lies whole in the WebAssembly memory.
class WebInputFile final : public InputFile {
 public:
  explicit WebInputFile(emscripten::val bytes)
      : bytes_(std::move(bytes)), size_(bytes_["length"].as<std::size_t>()) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    const std::size_t count = std::min(buffer.size(), size_ - position_);
    if (count > 0) {
      emscripten::val(emscripten::typed_memory_view(count, buffer.data()))
          .call<void>("set",
                      bytes_.call<emscripten::val>("subarray", position_, position_ + count));
    }
    position_ += count;
    return count;
  }

  FileIdentity identity() const noexcept override { return kLogbookIdentity; }

 private:
  emscripten::val bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class WebOutputFile final : public OutputFile {
 public:
  WebOutputFile(std::optional<WebFileSystem::Document>& committed, std::string path,
                const WebFileSystem::DocumentSink& sink)
      : committed_(committed), path_(std::move(path)), sink_(sink) {}

  void write(std::string_view bytes) override {
    if (!sink_(bytes)) {
      throw SystemError(Operation::write, path_, kNoMemory, std::string(kNoMemoryReason), true,
                        Refusal::none, {}, Cause::outOfMemory);
    }
    length_ += bytes.size();
  }

  void commit() override { committed_ = WebFileSystem::Document{path_, length_}; }

 private:
  std::optional<WebFileSystem::Document>& committed_;
  std::string path_;
  const WebFileSystem::DocumentSink& sink_;
  std::uint64_t length_ = 0;
};

}  // namespace

void WebConsole::write(std::string_view text) { screen_.append(text); }

std::string WebConsole::readLine() {
  std::string line = typedLine_.value_or(std::string());
  typedLine_.reset();
  write(line + "\n");
  return line;
}

void WebConsole::writeReport(std::string_view text) noexcept {
  try {
    screen_.append(text);
  } catch (...) {
    // Out of memory on the way out: the report is lost, the exit code still tells.
  }
}

void WebConsole::writeDiagnostic(std::string_view text) noexcept {
  try {
    diagnostics_.append(text);
  } catch (...) {
    // As for the report.
  }
}

WebFileSystem::WebFileSystem(std::string logbookName, emscripten::val logbookBytes,
                             DocumentSink sink, bool logbookIsFolder)
    : logbookName_(std::move(logbookName)),
      logbookBytes_(std::move(logbookBytes)),
      sink_(std::move(sink)),
      logbookIsFolder_(logbookIsFolder) {}

bool WebFileSystem::logbookReadable() const {
  return !logbookIsFolder_ && !logbookBytes_.isNull() && !logbookBytes_.isUndefined();
}

std::unique_ptr<InputFile> WebFileSystem::openForReading(const std::string& path) {
  if (logbookIsFolder_ && path == logbookName_) {
    throw SystemError(Operation::open, path, kIsDirectory, std::string(kIsDirectoryReason), false,
                      Refusal::none, {}, Cause::isDirectory);
  }
  if (!logbookReadable() || path != logbookName_) {
    throw SystemError(Operation::open, path, kNoSuchFile, std::string(kNoSuchFileReason), false,
                      Refusal::none, {}, Cause::noSuchFile);
  }
  return std::make_unique<WebInputFile>(logbookBytes_);
}

std::optional<FileIdentity> WebFileSystem::identify(const std::string& path) {
  if (logbookReadable() && path == logbookName_) {
    return kLogbookIdentity;
  }
  return std::nullopt;
}

// The page reads no standard input.
std::optional<FileIdentity> WebFileSystem::standardInputIdentity() { return std::nullopt; }

std::unique_ptr<OutputFile> WebFileSystem::create(const std::string& path) {
  return std::make_unique<WebOutputFile>(document_, path, sink_);
}

LocalDateTime WebClock::now() {
  if (fixed_) {
    return *fixed_;
  }
  std::array<int, 5> fields{};
  readBrowserLocalTime(fields.data());
  return LocalDateTime{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

}  // namespace kolvenbrisander::platform
