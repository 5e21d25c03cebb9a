#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.hpp"

namespace kolvenbrisander::platform {

// The calls on which a document's durability and its temporary name rest:
// the system's own, unless a test puts its own in to record them or to pick
// the temporary names.
struct DocumentCalls {
  std::function<BOOL(HANDLE)> flushFileBuffers = ::FlushFileBuffers;
  std::function<BOOL(const wchar_t*, const wchar_t*, DWORD)> moveFileEx = ::MoveFileExW;
  // The number a document's temporary names are made from, taken once per
  // document; each further attempt at a free name adds to it.
  std::function<DWORD()> temporaryStamp = [] { return ::GetCurrentProcessId() * 7919U + ::GetTickCount(); };
};

// Files of a Windows system. Paths are UTF-8 inside the program and UTF-16
// at the system, so every name works. A document is written to a temporary
// file in its target's directory, flushed to the disk and moved over the
// target on commit.
class WindowsFileSystem final : public FileSystem {
 public:
  WindowsFileSystem() = default;
  explicit WindowsFileSystem(DocumentCalls calls) : calls_(std::move(calls)) {}

  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;

 private:
  DocumentCalls calls_;
};

// The directory part of a path, with its separator: up to the last "/" or
// "\", or the drive of a drive-relative name ("C:dives" gives "C:"); empty
// for a bare file name.
std::wstring_view directoryPart(std::wstring_view path);

}  // namespace kolvenbrisander::platform
