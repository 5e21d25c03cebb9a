#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// A file opened for reading only, read front to back.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Fills the front of `buffer`; returns the number of bytes delivered, 0 only
  // at the end of the file. Raises SystemError or UserBreak.
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
};

// A document that replaces the file at its path only when committed. Until
// then its bytes go to a temporary file beside the target; destroying an
// uncommitted OutputFile removes the temporary file and leaves the target as
// it was.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `bytes` or raises SystemError / UserBreak.
  virtual void write(std::string_view bytes) = 0;
  // Makes the written bytes durable and puts them in place of the target.
  virtual void commit() = 0;
};

struct OpenResult {
  std::unique_ptr<InputFile> file;  // null when the opening failed
  int error = 0;                    // the system's error number when it failed
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual OpenResult openForReading(const std::string& path) = 0;
  // Checks that the target may be replaced and starts its replacement.
  // Raises SystemError (Operation::createDocument) when it cannot.
  virtual std::unique_ptr<OutputFile> createReplacement(const std::string& path) = 0;
};

}  // namespace kolvenbrisander::platform
