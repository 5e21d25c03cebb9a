/*
 * Opens files for reading and tells which file a path or standard input stands for. openForReading
 * resolves the path, opens it and examines the opened descriptor before handing it to a
 * PosixInputFile, which then owns it. Opening and reading report failure by throwing, while the
 * two identity queries answer with nullopt.
 */
#include "platform/linux/linux_platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/descriptor.hpp"
#include "platform/linux/error.hpp"
#include "platform/linux/path_walk.hpp"
#include "platform/linux/process.hpp"

namespace kolvenbrisander::platform {

// LinuxFileSystem's reading side and the identities of files. The document
// and its replacement of the old file are in output_file.cpp.

namespace {

// Inode numbers repeat across file systems, so the device belongs to the identity; two hard links
// to one file give equal results.
FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0};
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(Descriptor fd, std::string path, FileIdentity identity)
      : fd_(std::move(fd)), path_(std::move(path)), identity_(identity) {}

  // May return less than the buffer holds; 0 for a non-empty buffer means the end of the file. An
  // interrupted read goes round again, past checkUserBreak().
  std::size_t read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      checkUserBreak();
      const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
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
  Descriptor fd_;
  std::string path_;
  FileIdentity identity_;
};

}  // namespace

std::unique_ptr<InputFile> LinuxFileSystem::openForReading(const std::string& path) {
  if (namesNoFile(path)) {
    throw posixError(Operation::open, path, ENOENT);
  }
  const Location at = resolve(Operation::open, path);
  // Without a descriptor to reopen, the name is opened relative to its directory, and O_NOFOLLOW
  // makes a symbolic link there fail with ELOOP.
  Descriptor fd = at.through.valid() ? reopen(at.through, O_RDONLY)
                                     : Descriptor(::openat(at.directory.get(), at.name.c_str(),
                                                           O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    throw posixError(Operation::open, path, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    throw posixError(Operation::open, path, errno);
  }
  // Opening a directory read-only succeeds, so it has to be turned away here.
  if (S_ISDIR(info.st_mode)) {
    throw posixError(Operation::open, path, EISDIR);
  }
  return std::make_unique<PosixInputFile>(std::move(fd), path, identityOf(info));
}

std::optional<FileIdentity> LinuxFileSystem::identify(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link and its target have the same identity.
  if (namesNoFile(path) || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return identityOf(info);
}

std::optional<FileIdentity> LinuxFileSystem::standardInputIdentity() {
  struct stat info {};
  // Only a pipe or a regular file gets an identity; a terminal, for one, yields nullopt.
  if (::fstat(STDIN_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode))) {
    return std::nullopt;
  }
  return identityOf(info);
}

}  // namespace kolvenbrisander::platform
