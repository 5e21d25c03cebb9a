#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/text.hpp"

namespace kolvenbrisander::test_support {

// A directory of its own under the system's temporary directory, made the
// current directory while it lives; removed with its files afterwards. Its
// name starts with "kolven-" and the given purpose.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::wstring_view purpose = L"test") {
    ::GetCurrentDirectoryW(static_cast<DWORD>(previous_.size()), previous_.data());
    for (unsigned attempt = 0; path_.empty(); ++attempt) {
      std::wstring candidate = temporaryDirectory() + prefix(purpose) +
                               std::to_wstring(::GetCurrentProcessId()) + L"-" +
                               std::to_wstring(attempt);
      if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
        path_ = candidate;
      }
    }
    ::SetCurrentDirectoryW(path_.c_str());
  }
  ~ScratchDirectory() {
    ::SetCurrentDirectoryW(previous_.data());
    removeTree(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The paths of the scratch directories for `purpose` that exist.
  static std::vector<std::wstring> existing(std::wstring_view purpose) {
    std::vector<std::wstring> found;
    for (const std::wstring& name : names(temporaryDirectory())) {
      if (name.starts_with(prefix(purpose))) {
        found.push_back(temporaryDirectory() + name);
      }
    }
    return found;
  }

  // Removes a directory with everything in it.
  static void removeTree(const std::wstring& directory) {
    for (const std::wstring& name : names(directory)) {
      const std::wstring path = directory + L"\\" + name;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path);
      } else {
        ::DeleteFileW(path.c_str());
      }
    }
    ::RemoveDirectoryW(directory.c_str());
  }

  // The names in a directory (relative to this one), "." and ".." left out.
  static std::vector<std::wstring> names(const std::wstring& directory = L".") {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
      return found;
    }
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") {
        found.push_back(name);
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return found;
  }

 private:
  static std::wstring temporaryDirectory() {
    std::vector<wchar_t> path(MAX_PATH + 1);
    ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    return path.data();
  }
  static std::wstring prefix(std::wstring_view purpose) {
    return L"kolven-" + std::wstring(purpose) + L"-";
  }

  std::vector<wchar_t> previous_ = std::vector<wchar_t>(MAX_PATH + 1);
  std::wstring path_;
};

// Writes a whole file by its UTF-16 name, replacing what was there.
inline bool writeWholeFile(const std::wstring& name, const std::string& bytes) {
  const HANDLE file =
      ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ::CloseHandle(file);
  return ok;
}

// The whole file by its UTF-16 name, or "<missing>".
inline std::string readWholeFile(const std::wstring& name) {
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "<missing>";
  }
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

}  // namespace kolvenbrisander::test_support
