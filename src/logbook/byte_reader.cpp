#include "logbook/byte_reader.hpp"

#include <utility>

namespace kolvenbrisander::logbook {

void ByteReader::open(std::unique_ptr<platform::InputFile> file) {
  file_ = std::move(file);
  buffer_.resize(kBlockSize);
  next_ = 0;
  filled_ = 0;
  consumedBefore_ = 0;
}

void ByteReader::close() noexcept { file_.reset(); }

void ByteReader::refill() {
  consumedBefore_ += filled_;
  next_ = 0;
  filled_ = 0;
  const std::size_t got = file_ ? file_->read(buffer_) : 0;
  if (got == 0) {
    throw LogbookEnded{consumedBefore_};
  }
  filled_ = got;
}

}  // namespace kolvenbrisander::logbook
