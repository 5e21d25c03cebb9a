#include "udcf/document_writer.hpp"

#include <utility>

namespace kolvenbrisander::udcf {

void DocumentWriter::create(std::unique_ptr<platform::OutputFile> file) {
  file_ = std::move(file);
  pending_.clear();
  // One block plus the longest line that can overshoot it.
  pending_.reserve(kBlockSize + 4096);
}

void DocumentWriter::flush() {
  if (!pending_.empty()) {
    file_->write(pending_);
    pending_.clear();
  }
}

void DocumentWriter::finish() {
  flush();
  file_->commit();
  file_.reset();
}

void DocumentWriter::abandon() noexcept {
  file_.reset();
  pending_.clear();
}

}  // namespace kolvenbrisander::udcf
