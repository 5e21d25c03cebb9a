/*
 * Moves the document's text through one buffer to the output file. The calls run reserve(),
 * create(), any number of appends, then finish() or abandon(). The buffer outlives both, so a
 * later document uses it again.
 */
#include "udcf/document_writer.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace kolvenbrisander::udcf {

void DocumentWriter::reserve() {
  if (!buffer_) {
    buffer_ = support::makeUnfilledBuffer<char>(kBufferSize);
  }
}

void DocumentWriter::create(std::unique_ptr<platform::OutputFile> file) {
  file_ = std::move(file);
  used_ = 0;
  handedOver_ = 0;
  wholeDivesLength_ = 0;
}

void DocumentWriter::appendAcrossBlocks(std::string_view text) {
  while (!text.empty()) {
    // Since used_ is below kBlockSize here, each round takes at least one byte and the loop ends.
    const std::size_t taken = std::min(text.size(), kBlockSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), taken);
    text.remove_prefix(taken);
    added(taken);
  }
}

// Writes the full block at the front and moves what ran past it to the front.
void DocumentWriter::writeBlock() {
  file_->write(std::string_view(buffer_.get(), kBlockSize));
  handedOver_ += kBlockSize;
  const std::size_t overflow = used_ - kBlockSize;
  std::memmove(buffer_.get(), buffer_.get() + kBlockSize, overflow);
  used_ = overflow;
}

void DocumentWriter::finish() {
  if (used_ > 0) {
    file_->write(std::string_view(buffer_.get(), used_));
    handedOver_ += used_;
    used_ = 0;
  }
  // The commit comes after the last partial block, so the file is complete by then.
  file_->commit();
  file_.reset();
}

void DocumentWriter::abandon() noexcept {
  file_.reset();
  used_ = 0;
}

}  // namespace kolvenbrisander::udcf
