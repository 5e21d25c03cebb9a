#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "support/unfilled_buffer.hpp"

namespace kolvenbrisander::udcf {

inline constexpr std::string_view kLineEnd = "\r\n";

// Collects the document's text in memory and hands it to the output file in
// blocks of exactly kBlockSize bytes, the last one excepted. The document
// replaces the file at its path only on finish(); abandon() (or destruction)
// before that leaves the old file untouched.
class DocumentWriter {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  // The least that room() offers.
  static constexpr std::size_t kRoomSize = 4096;

  // Takes the memory the writer needs. Called before the output file is
  // created, so that a lack of memory never leaves a half-made file behind.
  void reserve();
  // Starts the document; reserve() must have been called.
  void create(std::unique_ptr<platform::OutputFile> file);
  void finish();
  void abandon() noexcept;

  // The length of the document's text so far: handed to the file, or still
  // in the buffer.
  std::uint64_t length() const noexcept { return handedOver_ + used_; }

  // Notes that the text so far ends after a whole dive (or before the first),
  // also in the list given to keepMarks().
  void markWholeDives() {
    wholeDivesLength_ = length();
    if (marks_ != nullptr) {
      marks_->push_back(wholeDivesLength_);
    }
  }
  // Keeps the length of every markWholeDives() from now on in `marks`, for a
  // caller that finds each dive in the text; nullptr stops it.
  void keepMarks(std::vector<std::uint64_t>* marks) noexcept { marks_ = marks; }
  std::uint64_t wholeDivesLength() const noexcept { return wholeDivesLength_; }

  // The text up to the last markWholeDives() that has not been handed to the
  // file yet; empty when the file has had all of it. Valid until the next call.
  std::string_view unhandedWholeDives() const noexcept {
    if (wholeDivesLength_ <= handedOver_) {
      return {};
    }
    return std::string_view(buffer_.get(),
                            static_cast<std::size_t>(wholeDivesLength_ - handedOver_));
  }

  void append(std::string_view text) {
    if (text.size() < kBlockSize - used_) {
      std::memcpy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    appendAcrossBlocks(text);
  }

  void appendLine(std::string_view text) {
    append(text);
    append(kLineEnd);
  }

  // The free space after the text written so far, at least kRoomSize bytes,
  // for a caller that copies fixed-size pieces into it and then counts only
  // what belongs to the text with added(). Valid until the next call.
  std::span<char> room() { return std::span<char>(buffer_.get() + used_, kBufferSize - used_); }

  // Takes the first `size` bytes of room() into the text.
  void added(std::size_t size) {
    used_ += size;
    if (used_ >= kBlockSize) {
      writeBlock();
    }
  }

 private:
  void appendAcrossBlocks(std::string_view text);
  void writeBlock();

  std::unique_ptr<platform::OutputFile> file_;
  // One block and the room that may run past it. used_ stays below
  // kBlockSize between calls, so room() never offers less than kRoomSize.
  // Left unfilled: only the bytes before used_ are ever read, and a short
  // document touches only the pages it fills.
  static constexpr std::size_t kBufferSize = kBlockSize + kRoomSize;
  support::UnfilledBuffer<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t handedOver_ = 0;  // bytes written to the file
  std::uint64_t wholeDivesLength_ = 0;
  std::vector<std::uint64_t>* marks_ = nullptr;
};

}  // namespace kolvenbrisander::udcf
