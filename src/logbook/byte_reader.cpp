/*
 * Loads the logbook block by block for the inline reads, which call refill() once the current
 * block is used up.
 */
#include "logbook/byte_reader.hpp"

#include <memory>
#include <span>
#include <utility>

namespace kolvenbrisander::logbook {

void ByteReader::open(std::unique_ptr<platform::InputFile> file) {
  file_ = std::move(file);
  if (!buffer_) {
    buffer_ = support::makeUnfilledBuffer<std::uint8_t>(kBlockSize);
  }
  next_ = 0;
  filled_ = 0;
  consumedBefore_ = 0;
}

void ByteReader::close() noexcept { file_.reset(); }

void ByteReader::refill() {
  // Counted before filled_ is cleared, so offset() runs on across blocks; at the end both counters
  // stay zero, and asking again reports the same offset.
  consumedBefore_ += filled_;
  next_ = 0;
  filled_ = 0;
  const std::size_t got =
      file_ ? file_->read(std::span<std::uint8_t>(buffer_.get(), kBlockSize)) : 0;
  if (got == 0) {
    throw LogbookEnded{consumedBefore_};
  }
  filled_ = got;
}

}  // namespace kolvenbrisander::logbook
