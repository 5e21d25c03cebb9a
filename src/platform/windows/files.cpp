#include "platform/windows/windows_platform.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/windows/error.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"

namespace kolvenbrisander::platform {

namespace {

// Another program may hold the logbook open, also for writing, while it is read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attempts at a temporary name that no file has yet.
constexpr int kTemporaryNameAttempts = 100;
// The most bytes handed to one ReadFile or WriteFile call.
constexpr std::size_t kMaxTransfer = 1U << 30;

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
          0};
}

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE handle, std::string path, FileIdentity identity)
      : handle_(handle), path_(std::move(path)), identity_(identity) {}
  ~WindowsInputFile() override { ::CloseHandle(handle_); }
  WindowsInputFile(const WindowsInputFile&) = delete;
  WindowsInputFile& operator=(const WindowsInputFile&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer) override {
    checkUserBreak();
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxTransfer));
    if (!::ReadFile(handle_, buffer.data(), wanted, &got, nullptr)) {
      throw windowsError(Operation::read, path_, ::GetLastError());
    }
    return got;
  }

  FileIdentity identity() const noexcept override { return identity_; }

 private:
  HANDLE handle_;
  std::string path_;
  FileIdentity identity_;
};

// Writes to a temporary file beside the target; commit flushes it to the
// disk and moves it over the target.
class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(HANDLE handle, std::string path, std::wstring target, std::wstring temporary)
      : handle_(handle), path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)) {}

  ~WindowsOutputFile() override {
    closeFile();
    if (!committed_) {
      ::DeleteFileW(temporary_.c_str());
    }
  }
  WindowsOutputFile(const WindowsOutputFile&) = delete;
  WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      checkUserBreak();
      DWORD written = 0;
      const auto size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
      if (!::WriteFile(handle_, bytes.data(), size, &written, nullptr)) {
        throw windowsError(Operation::write, path_, ::GetLastError());
      }
      if (written == 0) {
        // Fewer bytes taken than handed over: the medium is full.
        throw windowsError(Operation::write, path_, ERROR_DISK_FULL);
      }
      bytes.remove_prefix(written);
    }
  }

  void commit() override {
    checkUserBreak();
    if (!::FlushFileBuffers(handle_)) {
      throw windowsError(Operation::commit, path_, ::GetLastError());
    }
    if (!closeFile()) {
      throw windowsError(Operation::commit, path_, ::GetLastError());
    }
    if (!::MoveFileExW(temporary_.c_str(), target_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw windowsError(Operation::commit, path_, ::GetLastError());
    }
    committed_ = true;
  }

 private:
  bool closeFile() noexcept {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return true;
    }
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

  HANDLE handle_;
  std::string path_;
  std::wstring target_;
  std::wstring temporary_;
  bool committed_ = false;
};

// Opens what the path names for examining only, directories included.
// The system reads a name only up to its first NUL character, so a path that
// holds one would name another file than the one given: it names none.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

HANDLE openForExamining(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// A name in the target's directory that no file has: "~NAME.XXXXXXXX.tmp".
std::wstring temporaryName(const std::wstring& directory, const std::wstring& name, int attempt) {
  const auto stamp = static_cast<unsigned long>(::GetCurrentProcessId() * 7919U + ::GetTickCount() +
                                                static_cast<DWORD>(attempt) * 104729U);
  wchar_t suffix[16];
  std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%08lX.tmp", stamp);
  return directory + L"~" + name + suffix;
}

}  // namespace

std::wstring_view directoryPart(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator != std::wstring_view::npos) {
    return path.substr(0, separator + 1);
  }
  const bool driveRelative = path.size() >= 2 && path[1] == L':' &&
                             ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  return driveRelative ? path.substr(0, 2) : std::wstring_view{};
}

std::unique_ptr<InputFile> WindowsFileSystem::openForReading(const std::string& path) {
  checkUserBreak();
  if (namesNoFile(path)) {
    throw windowsError(Operation::open, path, ERROR_FILE_NOT_FOUND);
  }
  const HANDLE handle = ::CreateFileW(toWide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw windowsError(Operation::open, path, ::GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    throw windowsError(Operation::open, path, error);
  }
  return std::make_unique<WindowsInputFile>(handle, path, identityOf(information));
}

std::optional<FileIdentity> WindowsFileSystem::identify(const std::string& path) {
  if (namesNoFile(path)) {
    return std::nullopt;
  }
  const HANDLE handle = openForExamining(toWide(path));
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  ::CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  return identityOf(information);
}

std::unique_ptr<OutputFile> WindowsFileSystem::create(const std::string& path) {
  checkUserBreak();
  const auto refuse = [&path](DWORD error) { return windowsError(Operation::create, path, error); };
  if (namesNoFile(path)) {
    throw refuse(ERROR_FILE_NOT_FOUND);
  }
  const std::wstring target = toWide(path);

  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      throw refuse(error);  // the directory is missing (ERROR_PATH_NOT_FOUND), or worse
    }
  } else {
    // A directory, or a file marked read-only, is never replaced; Windows
    // itself answers "access denied" to writing either.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      throw refuse(ERROR_ACCESS_DENIED);
    }
    // The file must be writable as it stands: not denied by its permissions,
    // not held by another program that shares it with no writer.
    const HANDLE probe =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      throw refuse(::GetLastError());
    }
    ::CloseHandle(probe);
  }

  const std::wstring directory(directoryPart(target));
  const std::wstring name = target.substr(directory.size());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::wstring temporary = temporaryName(directory, name, attempt);
    const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return std::make_unique<WindowsOutputFile>(handle, path, target, std::move(temporary));
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      throw refuse(error);
    }
  }
  throw refuse(ERROR_FILE_EXISTS);
}

}  // namespace kolvenbrisander::platform
