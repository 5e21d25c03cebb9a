#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace kolvenbrisander::platform {

// Files of a Windows system. Paths are UTF-8 inside the program and UTF-16
// at the system, so every name works. A document is written to a temporary
// file in its target's directory, flushed to the disk and moved over the
// target on commit; until then the temporary file is marked for deletion, so
// that not even a killed process leaves it behind.
class WindowsFileSystem final : public FileSystem {
 public:
  // How a finished document is flushed to the disk: FlushFileBuffers. Tests
  // give their own, to act while it runs.
  using Flush = BOOL (*)(HANDLE file);
  explicit WindowsFileSystem(Flush flush = ::FlushFileBuffers) : flush_(flush) {}

  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;

 private:
  Flush flush_;
};

// The directory part of a path, with its separator: up to the last "/" or
// "\", or the drive of a drive-relative name ("C:dives" gives "C:"); empty
// for a bare file name.
std::wstring_view directoryPart(std::wstring_view path);

}  // namespace kolvenbrisander::platform
