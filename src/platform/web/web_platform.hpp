#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace kolvenbrisander::platform {

// The console of the web page. What the program writes becomes the page's
// transcript: the screen and the diagnostics are kept apart, as standard
// output and standard error are. The keyboard delivers one line, the name of
// the chosen logbook, which is echoed as if it had been typed.
class WebConsole final : public Console {
 public:
  explicit WebConsole(std::string typedLine) : typedLine_(std::move(typedLine)) {}

  const std::string& screen() const noexcept { return screen_; }
  const std::string& diagnostics() const noexcept { return diagnostics_; }

  // A fresh transcript is already blank.
  void clearScreen() override {}
  void write(std::string_view text) override;
  // The typed line once; after it the input has ended and lines are empty.
  std::string readLine() override;
  void writeReport(std::string_view text) noexcept override;
  void writeDiagnostic(std::string_view text) noexcept override;

 private:
  std::optional<std::string> typedLine_;
  std::string screen_;
  std::string diagnostics_;
};

// The files a page can see: the one logbook the user chose, under its name,
// and the document, whose text leaves the WebAssembly memory block by block
// as it is written, to the sink the page gives, so that the memory stays the
// same whatever the document's size. No other path leads anywhere.
class WebFileSystem final : public FileSystem {
 public:
  // Takes one block of the document's text, which is valid only during the
  // call; false when there was no room for it (the page's full medium).
  using DocumentSink = std::function<bool(std::string_view block)>;

  struct Document {
    std::string name;
    std::uint64_t length = 0;
  };

  // `logbookBytes` is the chosen file's contents, a Uint8Array read from
  // where it lies, or null when the browser could not read the file; opening
  // it then fails as for a missing file, or, when `logbookIsFolder` (the
  // browser said the name chosen is a folder), as for a directory.
  WebFileSystem(std::string logbookName, emscripten::val logbookBytes, DocumentSink sink,
                bool logbookIsFolder = false);

  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::optional<FileIdentity> standardInputIdentity() override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;

  // The committed document; empty until a document has been committed.
  const std::optional<Document>& document() const noexcept { return document_; }

 private:
  bool logbookReadable() const;

  std::string logbookName_;
  emscripten::val logbookBytes_;
  DocumentSink sink_;
  bool logbookIsFolder_;
  std::optional<Document> document_;
};

// The browser's local date and time, or a fixed moment given by the caller
// (the tests convert at a known time so that documents compare byte for byte).
class WebClock final : public Clock {
 public:
  explicit WebClock(std::optional<LocalDateTime> fixed = std::nullopt) : fixed_(fixed) {}
  LocalDateTime now() override;

 private:
  std::optional<LocalDateTime> fixed_;
};

}  // namespace kolvenbrisander::platform
