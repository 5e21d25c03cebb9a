#include "platform/linux/linux_platform.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/descriptor.hpp"
#include "platform/linux/error.hpp"
#include "platform/linux/file_attributes.hpp"
#include "platform/linux/path_walk.hpp"
#include "platform/linux/process.hpp"

namespace kolvenbrisander::platform {

// LinuxFileSystem::create() and the document it hands out. The reading side
// is in files.cpp.

namespace {

constexpr mode_t kCreatedFileMode = 0666;
// A document is handed to the disk in stretches of this size while it is
// still being written.
constexpr off_t kWritebackStretch = 8 * 1024 * 1024;
// A temporary name is "." + (the start of) the target's name + "." + this
// many random letters.
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kTemporaryNameExtra = 2 + kRandomLetters;
constexpr int kNamingAttempts = 100;

// The longest name the directory's file system takes.
std::size_t nameLimit(const Location& at) {
  struct statfs system {};
  if (::fstatfs(at.directory.get(), &system) == 0 && system.f_namelen > 0) {
    return static_cast<std::size_t>(system.f_namelen);
  }
  return NAME_MAX;
}

// A fresh temporary name for `name`, never longer than the system allows:
// the target's name is cut as much as the random part needs.
std::string temporaryName(std::string_view name, std::size_t limit) {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, kRandomLetters> noise{};
  if (::getrandom(noise.data(), noise.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(noise.size())) {
    // Uniqueness comes from the exclusive creation; the noise only makes a
    // clash unlikely, so the clock will do.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto seed =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    for (unsigned char& byte : noise) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  const std::size_t kept =
      limit > kTemporaryNameExtra ? std::min(name.size(), limit - kTemporaryNameExtra) : 0;
  std::string temporary;
  temporary.reserve(kept + kTemporaryNameExtra);
  temporary.push_back('.');
  temporary.append(name.substr(0, kept));
  temporary.push_back('.');
  for (const unsigned char byte : noise) {
    temporary += kLetters[byte % kLetters.size()];
  }
  return temporary;
}

// The document: written to a temporary file beside the target, put in place
// of the target by a rename on commit. Where the file system supports it the
// temporary file has no name until it is complete (O_TMPFILE), so a process
// killed while converting leaves nothing behind. A target that is not a
// regular file (a character device, a pipe) is written directly.
class PosixOutputFile final : public OutputFile {
 public:
  // A document for a regular file. `temporaryName` is empty for an unnamed
  // temporary file.
  PosixOutputFile(Descriptor fd, std::string shownPath, Location target, std::string temporaryName)
      : fd_(std::move(fd)),
        shownPath_(std::move(shownPath)),
        target_(std::move(target)),
        temporaryName_(std::move(temporaryName)),
        replaces_(true) {}

  // A device or a pipe, written where it is.
  PosixOutputFile(Descriptor fd, std::string shownPath)
      : fd_(std::move(fd)), shownPath_(std::move(shownPath)), replaces_(false) {}

  ~PosixOutputFile() override {
    fd_.reset();
    if (!committed_ && !temporaryName_.empty()) {
      ::unlinkat(target_.directory.get(), temporaryName_.c_str(), 0);
    }
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // A pipe or a terminal may keep a write waiting for its reader; a
      // break must end that wait, also one that comes just before it.
      checkUserBreak();
      const ssize_t written = replaces_ ? ::write(fd_.get(), bytes.data(), bytes.size())
                                        : writeUnlessBroken(fd_.get(), bytes.data(), bytes.size());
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
    if (!replaces_) {
      closeFile();
      committed_ = true;
      return;
    }
    // fsync cannot be interrupted; a break that came while it ran is seen
    // here, before the old file is touched: the last moment a break
    // abandons the document. Once the rename is done, the run has succeeded.
    if (::fsync(fd_.get()) != 0) {
      fail(Operation::commit, errno);
    }
    checkUserBreak();
    // A directory marked meanwhile would take the temporary name and keep
    // it, refusing the rename and the removal alike.
    const Marks marks = marksOf(target_.directory, nullptr);
    if (marks.immutable || marks.appendOnly) {
      throw posixError(
          Operation::commit, shownPath_, EACCES,
          marks.immutable ? Refusal::immutableDirectory : Refusal::appendOnlyDirectory);
    }
    // Between the naming of an unnamed temporary file and the rename there
    // is nothing else, so that a process killed there leaves a named
    // temporary file for the shortest time the system allows.
    if (temporaryName_.empty()) {
      nameTemporaryFile();
    }
    if (::renameat(target_.directory.get(), temporaryName_.c_str(), target_.directory.get(),
                   target_.name.c_str()) != 0) {
      fail(Operation::commit, errno);
    }
    committed_ = true;
    // The data is on the disk already (fsync above), so a failing close
    // loses nothing of the document that is now in place.
    ::close(fd_.release());
    syncDirectory();
  }

 private:
  // Gives the complete unnamed temporary file a fresh name beside the
  // target, for the rename.
  void nameTemporaryFile() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    const std::size_t limit = nameLimit(target_);
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
      std::string name = temporaryName(target_.name, limit);
      if (::linkat(AT_FDCWD, self.c_str(), target_.directory.get(), name.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        temporaryName_ = std::move(name);
        return;
      }
      if (errno != EEXIST) {
        fail(Operation::commit, errno);
      }
    }
    fail(Operation::commit, EEXIST);
  }

  // Starts writing the last stretch of a temporary file to the disk without
  // waiting for it, so that the disk works while the conversion goes on and
  // the fsync of commit() finds little left to do. Only a hint: a failure
  // here is seen again, and reported, by that fsync.
  void startWriteback() {
    if (!replaces_ || written_ - writebackStarted_ < kWritebackStretch) {
      return;
    }
    ::sync_file_range(fd_.get(), writebackStarted_, written_ - writebackStarted_,
                      SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = written_;
  }

  [[noreturn]] void fail(Operation operation, int error) const {
    throw posixError(operation, shownPath_, error);
  }

  void closeFile() {
    if (::close(fd_.release()) != 0) {
      fail(Operation::commit, errno);
    }
  }

  // Makes the rename itself durable; the document is already in place, so a
  // failure here is not a failure of the conversion.
  void syncDirectory() const {
    const Descriptor directory(
        ::openat(target_.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) {
      ::fsync(directory.get());
    }
  }

  Descriptor fd_;
  std::string shownPath_;
  Location target_;
  std::string temporaryName_;
  bool replaces_;
  bool committed_ = false;
  off_t written_ = 0;           // bytes written so far
  off_t writebackStarted_ = 0;  // bytes handed to the disk by startWriteback()
};

// An unnamed file in the target's directory, or an invalid descriptor when
// the file system does not offer them (or /proc, through which it is named,
// is missing).
Descriptor openUnnamedFile(const Location& at, mode_t mode, const std::string& shownPath) {
  Descriptor fd(::openat(at.directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd.valid()) {
    // Refusals of O_TMPFILE itself lead to a named temporary file; any
    // other failure (no permission, a full or read-only medium) is the
    // directory's and would fail that too.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) {
      return {};
    }
    refuse(shownPath, errno);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::access(self.c_str(), F_OK) != 0) {
    return {};
  }
  return fd;
}

// A named temporary file in the target's directory; the name is returned in
// `name`.
Descriptor openNamedFile(const Location& at, mode_t mode, std::string& name,
                         const std::string& shownPath) {
  const std::size_t limit = nameLimit(at);
  for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
    name = temporaryName(at.name, limit);
    Descriptor fd(::openat(at.directory.get(), name.c_str(),
                           O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) {
      return fd;
    }
    if (errno != EEXIST) {
      refuse(shownPath, errno);
    }
  }
  refuse(shownPath, EEXIST);
}

// A target that is not a regular file, written where it is: a device, a
// pipe, a descriptor of the process. A block device is never written.
std::unique_ptr<OutputFile> openDirectly(const Location& at, const Descriptor& node,
                                         const std::string& path) {
  const struct stat info = statusOf(node, Operation::create, path);
  if (S_ISBLK(info.st_mode)) {
    refuse(path, EINVAL, Refusal::blockDevice);
  }
  if (!at.through.valid() && !isTrusted(at, info)) {
    refuse(path, EACCES, Refusal::untrustedSpecialFile);
  }
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    refuse(path, EACCES);
  }
  // Opened anew through what was checked, so that a file swapped in under
  // the name meanwhile is never the one written.
  Descriptor fd =
      reopen(node, O_WRONLY | O_NONBLOCK | O_NOCTTY, at.through.valid() ? nullptr : &at);
  if (!fd.valid()) {
    refuse(path, errno);
  }
  // A pipe waits for its reader as any writer's would.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    refuse(path, errno);
  }
  return std::make_unique<PosixOutputFile>(std::move(fd), path);
}

}  // namespace

std::unique_ptr<OutputFile> LinuxFileSystem::create(const std::string& path) {
  if (namesNoFile(path)) {
    refuse(path, ENOENT);
  }
  Location target = resolve(Operation::create, path);
  if (target.through.valid()) {
    return openDirectly(target, target.through, path);
  }

  std::optional<ExistingTarget> existing;
  const Descriptor node(
      ::openat(target.directory.get(), target.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!node.valid() && errno != ENOENT) {
    refuse(path, errno);
  }
  if (node.valid()) {
    const struct stat info = statusOf(node, Operation::create, path);
    if (S_ISDIR(info.st_mode)) {
      refuse(path, EISDIR);
    }
    // A link swapped in after the resolution is never followed unchecked.
    if (S_ISLNK(info.st_mode)) {
      refuse(path, ELOOP);
    }
    if (!S_ISREG(info.st_mode)) {
      return openDirectly(target, node, path);
    }
    checkReplaceable(target, node, info, path);
    existing =
        ExistingTarget{info.st_mode, info.st_uid, info.st_gid, keptAttributes(node, target, path)};
  }
  checkDirectory(target, path);

  // A new document gets what a new file gets there: the umask, or the
  // directory's default access list. A replacement is private until it has
  // the old file's mode and access list.
  const mode_t createdMode = existing ? 0600 : kCreatedFileMode;
  std::string temporary;
  Descriptor fd = openUnnamedFile(target, createdMode, path);
  if (!fd.valid()) {
    fd = openNamedFile(target, createdMode, temporary, path);
  }
  // From here on the document owns the temporary file and removes it on any failure.
  const int descriptor = fd.get();
  auto document =
      std::make_unique<PosixOutputFile>(std::move(fd), path, std::move(target), temporary);
  if (!existing) {
    return document;
  }
  // Keep the old file's owner and group where the caller may set them,
  // as far as it may: another user's file stays that user's. Where not
  // even the group may be kept, the new file is the caller's own, as a
  // new file would be; the document is written either way.
  if (::fchown(descriptor, existing->owner, existing->group) != 0) {
    const bool groupKept = ::fchown(descriptor, static_cast<uid_t>(-1), existing->group) == 0;
    static_cast<void>(groupKept);
  }
  // Set-user-ID and set-group-ID bits are never carried over: the new
  // file is not the program the old bits were set for. The access list
  // comes after the mode, which would otherwise change its mask.
  if (::fchmod(descriptor, existing->mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0) {
    refuse(path, errno);
  }
  keepAttributes(descriptor, existing->attributes, path);
  return document;
}

}  // namespace kolvenbrisander::platform
