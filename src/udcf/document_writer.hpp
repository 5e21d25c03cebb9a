#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace kolvenbrisander::udcf {

inline constexpr std::string_view kLineEnd = "\r\n";

// Collects the document's text in memory and hands it to the output file in
// large blocks. The document replaces the file at its path only on finish();
// abandon() (or destruction) before that leaves the old file untouched.
class DocumentWriter {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  void create(std::unique_ptr<platform::OutputFile> file);
  void finish();
  void abandon() noexcept;

  void append(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= kBlockSize) {
      flush();
    }
  }

  void appendLine(std::string_view text) {
    pending_.append(text);
    pending_.append(kLineEnd);
    if (pending_.size() >= kBlockSize) {
      flush();
    }
  }

  void endLine() { appendLine({}); }

 private:
  void flush();

  std::unique_ptr<platform::OutputFile> file_;
  std::string pending_;
};

}  // namespace kolvenbrisander::udcf
