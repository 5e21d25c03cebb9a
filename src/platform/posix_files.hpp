#pragma once

#include "platform/files.hpp"

namespace kolvenbrisander::platform {

// Files of a POSIX system. A document is written to a temporary file beside
// its target and renamed over it on commit; a target that is not a regular
// file (a device, a pipe) is written directly.
class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;
};

}  // namespace kolvenbrisander::platform
