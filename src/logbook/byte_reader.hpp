#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/files.hpp"
#include "support/unfilled_buffer.hpp"

namespace kolvenbrisander::logbook {

// The logbook ended before a byte that the conversion asked for.
struct LogbookEnded {
  std::uint64_t offset = 0;  // offset of the missing byte = bytes in the file
};

// Reads the logbook one byte at a time, front to back, through a block buffer.
// The end of the file is raised only when a byte beyond it is asked for, so
// everything before that point is converted as without a buffer.
class ByteReader {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  void open(std::unique_ptr<platform::InputFile> file);
  void close() noexcept;

  std::uint8_t readByte() {
    if (next_ == filled_) {
      refill();
    }
    return buffer_[next_++];
  }

  // A word is two bytes, low byte first.
  std::uint16_t readWord() {
    const unsigned low = readByte();
    const unsigned high = readByte();
    return static_cast<std::uint16_t>(low | (high << 8));
  }

  // A signed word is a word read as 16-bit two's complement.
  std::int16_t readSignedWord() { return static_cast<std::int16_t>(readWord()); }

  void skip(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      readByte();
    }
  }

  // The bytes of the current block not yet consumed, for a caller that takes
  // many bytes at once; empty when the next readByte() must refill. Taking
  // them through consume() is the same as reading them one by one.
  std::span<const std::uint8_t> buffered() const {
    return std::span<const std::uint8_t>(buffer_.get() + next_, filled_ - next_);
  }

  // Marks the first `count` bytes of buffered() as read.
  void consume(std::size_t count) { next_ += count; }

  // Which file is being read; only while it is open.
  platform::FileIdentity fileIdentity() const noexcept { return file_->identity(); }

  // Bytes consumed so far: the offset of the next byte to be read.
  std::uint64_t offset() const { return consumedBefore_ + next_; }

 private:
  void refill();

  std::unique_ptr<platform::InputFile> file_;
  // Left unfilled: only the bytes before filled_ are ever read.
  support::UnfilledBuffer<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t consumedBefore_ = 0;  // bytes of the blocks before the current one
};

}  // namespace kolvenbrisander::logbook
