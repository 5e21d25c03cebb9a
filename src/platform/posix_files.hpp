#pragma once

#include <sys/types.h>

#include <set>
#include <utility>

#include "platform/files.hpp"

namespace kolvenbrisander::platform {

class PosixFileSystem final : public FileSystem {
 public:
  OpenResult openForReading(const std::string& path) override;
  std::unique_ptr<OutputFile> createReplacement(const std::string& path) override;

 private:
  // Device and inode of every file opened for reading, so that a document is
  // never put in place of the logbook it is made from.
  std::set<std::pair<dev_t, ino_t>> opened_;
};

}  // namespace kolvenbrisander::platform
