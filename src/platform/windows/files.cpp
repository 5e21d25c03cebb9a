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
  return {
      information.dwVolumeSerialNumber,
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

// Marks a file for deletion when its last handle closes, or takes the mark
// off again.
bool markForDeletion(HANDLE handle, bool deleteOnClose) noexcept {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Writes to a temporary file beside the target, which is marked for deletion
// from its creation on: should the process be killed, the system removes it
// as it closes the process's handles. Commit flushes it to the disk, takes
// the mark off and moves it over the target.
class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(HANDLE handle, std::string path, std::wstring target, std::wstring temporary,
                    DocumentCalls calls)
      : handle_(handle),
        path_(std::move(path)),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        calls_(std::move(calls)) {}

  // The file is still marked for deletion, and goes as it is closed, unless
  // a failed move came after the mark was taken off.
  ~WindowsOutputFile() override {
    if (!committed_ && !markForDeletion(handle_, true)) {
      closeFile();
      ::DeleteFileW(temporary_.c_str());
    }
    closeFile();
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
    if (!calls_.flushFileBuffers(handle_)) {
      throw windowsError(Operation::commit, path_, ::GetLastError());
    }
    // The flush cannot be cut short; a break that came while it ran is seen
    // here, the last moment it abandons the document. Once the move is
    // done, the run has succeeded.
    checkUserBreak();
    if (!markForDeletion(handle_, false)) {
      throw windowsError(Operation::commit, path_, ::GetLastError());
    }
    // The file stays open through the move (it shares deletion for that), so
    // that nothing but the move comes between taking the mark off and the
    // document taking its name.
    if (!calls_.moveFileEx(temporary_.c_str(), target_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw windowsError(Operation::commit, path_, ::GetLastError());
    }
    committed_ = true;
    // The bytes are on the disk already: closing can lose nothing.
    closeFile();
  }

 private:
  void closeFile() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

  HANDLE handle_;
  std::string path_;
  std::wstring target_;
  std::wstring temporary_;
  DocumentCalls calls_;
  bool committed_ = false;
};

// Opens what the path names for examining only, directories included.
// The system reads a name only up to its first NUL character, so a path that
// holds one would name another file than the one given: it names none.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

HANDLE openForExamining(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The longest file name (in UTF-16 units) that the directory's file system
// takes; 255 (NTFS, FAT32, exFAT) when the system does not say.
std::size_t nameLimit(const std::wstring& directory) {
  constexpr DWORD kCommonLimit = 255;
  const HANDLE handle = openForExamining(directory.empty() ? std::wstring(L".") : directory);
  if (handle == INVALID_HANDLE_VALUE) {
    return kCommonLimit;
  }
  DWORD limit = 0;
  const bool known = ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &limit, nullptr,
                                                     nullptr, 0) != 0;
  ::CloseHandle(handle);
  return known && limit > 0 ? limit : kCommonLimit;
}

// How much of `name` may stand in a name of at most `room` characters: the
// limit is counted in UTF-16 units (NTFS, FAT) and in UTF-8 bytes alike (file
// systems that store names as UTF-8, such as Wine's on Linux, count bytes),
// and a surrogate pair is never split.
std::size_t keptPart(std::wstring_view name, std::size_t room) {
  std::size_t kept = 0;
  std::size_t bytes = 0;
  while (kept < name.size()) {
    const wchar_t unit = name[kept];
    const bool pair =
        IS_HIGH_SURROGATE(unit) && kept + 1 < name.size() && IS_LOW_SURROGATE(name[kept + 1]);
    const std::size_t units = pair ? 2 : 1;
    const std::size_t unitBytes = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    if (kept + units > room || bytes + unitBytes > room) {
      break;
    }
    kept += units;
    bytes += unitBytes;
  }
  return kept;
}

// A name in the target's directory that no file has: "~NAME.XXXXXXXX.tmp",
// never longer than the file system allows: the target's name is cut as much
// as the rest needs.
std::wstring temporaryName(const std::wstring& directory, std::wstring_view name, std::size_t limit,
                           DWORD start, int attempt) {
  const auto stamp = static_cast<unsigned long>(start + static_cast<DWORD>(attempt) * 104729U);
  wchar_t suffix[16];
  const int suffixLength =
      std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%08lX.tmp", stamp);
  const std::size_t extra = 1 + static_cast<std::size_t>(std::max(suffixLength, 0));
  const std::size_t kept = keptPart(name, limit > extra ? limit - extra : 0);
  return directory + L"~" + std::wstring(name.substr(0, kept)) + suffix;
}

}  // namespace

std::wstring_view directoryPart(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator != std::wstring_view::npos) {
    return path.substr(0, separator + 1);
  }
  const bool driveRelative =
      path.size() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  return driveRelative ? path.substr(0, 2) : std::wstring_view{};
}

std::unique_ptr<InputFile> WindowsFileSystem::openForReading(const std::string& path) {
  checkUserBreak();
  if (namesNoFile(path)) {
    throw windowsError(Operation::open, path, ERROR_FILE_NOT_FOUND);
  }
  const HANDLE handle =
      ::CreateFileW(toWide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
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

// Only a file on a disk has an identity to compare: a pipe has none that
// identify() could give.
std::optional<FileIdentity> WindowsFileSystem::standardInputIdentity() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION information{};
  if (input == nullptr || input == INVALID_HANDLE_VALUE || ::GetFileType(input) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(input, &information)) {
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
  const std::wstring directory(directoryPart(target));
  const std::wstring_view name = std::wstring_view(target).substr(directory.size());
  const std::size_t limit = nameLimit(directory);
  // Said in words of the program's own: the system's answer to such a name
  // differs (Wine's is "file not found").
  if (name.size() > limit) {
    throw refuse(ERROR_FILENAME_EXCED_RANGE).refusedAs(Refusal::documentNameTooLong);
  }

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
    // The move on commit replaces the file without ever writing it, which
    // it may do when the file's permissions let it be deleted and no program
    // holds it open without sharing deletion. That is asked at once, with an
    // open for deletion alone: the file is never opened for writing (nothing
    // that watches it sees a write, nothing is truncated or touched), and a
    // program that reads it while barring writers but not deletion does not
    // stand in the way. (Whether the system then lets the move replace a file
    // still open is its own affair: Wine refuses it, and the old file stays.)
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      throw refuse(::GetLastError());
    }
    ::CloseHandle(probe);
  }

  const DWORD start = calls_.temporaryStamp();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::wstring temporary = temporaryName(directory, name, limit, start, attempt);
    // Shared for deletion only, which the move on commit needs.
    const HANDLE handle =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      if (!markForDeletion(handle, true)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        ::DeleteFileW(temporary.c_str());
        throw refuse(error);
      }
      return std::make_unique<WindowsOutputFile>(handle, path, target, std::move(temporary),
                                                 calls_);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      throw refuse(error);
    }
  }
  throw refuse(ERROR_FILE_EXISTS);
}

}  // namespace kolvenbrisander::platform
