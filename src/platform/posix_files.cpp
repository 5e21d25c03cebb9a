#include "platform/posix_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix_error.hpp"
#include "platform/posix_process.hpp"

namespace kolvenbrisander::platform {

namespace {

constexpr int kMaxLinkDepth = 40;
constexpr mode_t kCreatedFileMode = 0666;
// A document is handed to the disk in stretches of this size while it is
// still being written.
constexpr off_t kWritebackStretch = 8 * 1024 * 1024;

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::string path, FileIdentity identity)
      : fd_(fd), path_(std::move(path)), identity_(identity) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      checkUserBreak();
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got >= 0) {
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        throw posixError(Operation::read, path_, errno);
      }
    }
  }

  FileIdentity identity() const noexcept override { return identity_; }

 private:
  int fd_;
  std::string path_;
  FileIdentity identity_;
};

// Writes to a temporary file beside the target and renames it over the
// target on commit; a target that is not a regular file (a device, a pipe)
// is written directly.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string shownPath, std::string targetPath, std::string temporaryPath)
      : fd_(fd),
        shownPath_(std::move(shownPath)),
        targetPath_(std::move(targetPath)),
        temporaryPath_(std::move(temporaryPath)) {}

  ~PosixOutputFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!committed_ && !temporaryPath_.empty()) {
      ::unlink(temporaryPath_.c_str());
    }
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      checkUserBreak();
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        fail(Operation::write, errno);
      }
      if (written == 0) {
        fail(Operation::write, ENOSPC);  // fewer bytes taken than handed over: the medium is full
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
      written_ += written;
    }
    startWriteback();
  }

  void commit() override {
    if (temporaryPath_.empty()) {
      closeFile();
      committed_ = true;
      return;
    }
    if (::fsync(fd_) != 0) {
      fail(Operation::commit, errno);
    }
    closeFile();
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
      fail(Operation::commit, errno);
    }
    committed_ = true;
    syncDirectory();
  }

 private:
  // Starts writing the last stretch of a temporary file to the disk without
  // waiting for it, so that the disk works while the conversion goes on and
  // the fsync of commit() finds little left to do. Only a hint: a failure
  // here is seen again, and reported, by that fsync.
  void startWriteback() {
    if (temporaryPath_.empty() || written_ - writebackStarted_ < kWritebackStretch) {
      return;
    }
    ::sync_file_range(fd_, writebackStarted_, written_ - writebackStarted_, SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = written_;
  }

  [[noreturn]] void fail(Operation operation, int error) const {
    throw posixError(operation, shownPath_, error);
  }

  void closeFile() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      fail(Operation::commit, errno);
    }
  }

  // Makes the rename itself durable; the document is already in place, so a
  // failure here is not a failure of the conversion.
  void syncDirectory() const {
    const std::size_t slash = targetPath_.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : targetPath_.substr(0, slash));
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }

  int fd_;
  std::string shownPath_;
  std::string targetPath_;
  std::string temporaryPath_;
  bool committed_ = false;
  off_t written_ = 0;           // bytes written so far
  off_t writebackStarted_ = 0;  // bytes handed to the disk by startWriteback()
};

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {};
  }
  return path.substr(0, slash + 1);
}

// Follows symbolic links, so that the file a link points to is the one replaced.
std::string resolveLinks(std::string path) {
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return path;
    }
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      return path;
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    path = next.starts_with('/') ? next : directoryOf(path) + next;
  }
  return path;
}

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0};
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::openForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw posixError(Operation::open, path, errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw posixError(Operation::open, path, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw posixError(Operation::open, path, EISDIR);
  }
  return std::make_unique<PosixInputFile>(fd, path, identityOf(info));
}

std::optional<FileIdentity> PosixFileSystem::identify(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return identityOf(info);
}

std::unique_ptr<OutputFile> PosixFileSystem::create(const std::string& path) {
  const auto refuse = [&path](int error) { return posixError(Operation::create, path, error); };
  const std::string target = resolveLinks(path);

  mode_t mode = kCreatedFileMode & ~currentUmask();
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      throw refuse(EISDIR);
    }
    // The file must be writable as it stands: a file marked read-only is not
    // replaced, not even by a user whom the system would let write it.
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
      throw refuse(errno);
    }
    ::close(probe);
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      throw refuse(EACCES);
    }
    if (!S_ISREG(existing.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) {
        throw refuse(errno);
      }
      return std::make_unique<PosixOutputFile>(fd, path, target, std::string{});
    }
    mode = existing.st_mode & 07777;
  }

  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = directoryOf(target) + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    throw refuse(errno);
  }
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw refuse(error);
  }
  return std::make_unique<PosixOutputFile>(fd, path, target, std::move(temporary));
}

}  // namespace kolvenbrisander::platform
