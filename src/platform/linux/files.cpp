#include "platform/linux/linux_platform.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/error.hpp"
#include "platform/linux/process.hpp"

namespace kolvenbrisander::platform {

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;
constexpr mode_t kCreatedFileMode = 0666;
// A document is handed to the disk in stretches of this size while it is
// still being written.
constexpr off_t kWritebackStretch = 8 * 1024 * 1024;
// A temporary name is "." + (the start of) the target's name + "." + this
// many random letters.
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kTemporaryNameExtra = 2 + kRandomLetters;
constexpr int kNamingAttempts = 100;

// A file descriptor that is closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

// The system reads a path only up to its first NUL byte, so a path that holds
// one would name another file than the one given: it names none.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0};
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(Descriptor fd, std::string path, FileIdentity identity)
      : fd_(std::move(fd)), path_(std::move(path)), identity_(identity) {}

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

// A name in an opened directory. Every step of a replacement works on the
// directory descriptor, so that no one can swap a directory of the path for
// a link between the checks and the rename, and so that only the names, not
// the whole path, must fit the system's limits.
struct Location {
  Descriptor directory;  // opened with O_PATH: only looked up in, never read
  std::string name;
};

// create() fails: with the system's error, or with a refusal of the
// platform's own, of what the system might allow (or would refuse only once
// the whole file is written).
[[noreturn]] void refuse(const std::string& shownPath, int number, Refusal why = Refusal::none) {
  throw posixError(Operation::create, shownPath, number, why);
}

// The directory part and the last name of `path`, looked up from `base`.
Location locate(int base, std::string_view path, const std::string& shownPath) {
  const std::size_t slash = path.rfind('/');
  std::string directory;
  std::string name;
  if (slash == std::string_view::npos) {
    directory = ".";
    name = path;
  } else {
    directory = slash == 0 ? "/" : std::string(path.substr(0, slash));
    name = path.substr(slash + 1);
  }
  // A link that leads to "dir/", "." or ".." leads to a directory.
  if (name.empty() || name == "." || name == "..") {
    refuse(shownPath, EISDIR);
  }
  Descriptor fd(::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    refuse(shownPath, errno);
  }
  return {std::move(fd), std::move(name)};
}

// The kernel's rule for links in shared directories (protected_symlinks),
// applied whatever the system is set to: in a sticky world-writable
// directory a link is followed only when it belongs to the caller or to the
// directory's owner, so that another user cannot point a name there at a
// file of ours.
bool mayFollow(const Location& at, const struct stat& link) {
  struct stat directory {};
  if (::fstat(at.directory.get(), &directory) != 0) {
    return false;
  }
  const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

std::string readLink(const Location& at, const struct stat& link, const std::string& shownPath) {
  std::vector<char> text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
  const ssize_t length = ::readlinkat(at.directory.get(), at.name.c_str(), text.data(), text.size());
  if (length < 0) {
    refuse(shownPath, errno);
  }
  if (static_cast<std::size_t>(length) >= text.size()) {
    refuse(shownPath, ENAMETOOLONG);  // the link grew while it was read
  }
  return std::string(text.data(), static_cast<std::size_t>(length));
}

// Follows the links at `path` by the rule above, to the name that is to be
// replaced (which need not exist yet).
Location resolveTarget(const std::string& path) {
  Location at = locate(AT_FDCWD, path, path);
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::fstatat(at.directory.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        return at;  // a new file, also at the end of a dangling link
      }
      refuse(path, errno);
    }
    if (!S_ISLNK(info.st_mode)) {
      return at;
    }
    if (links == kMaxLinks) {
      refuse(path, ELOOP);
    }
    if (!mayFollow(at, info)) {
      refuse(path, EACCES, Refusal::untrustedLink);
    }
    const std::string next = readLink(at, info, path);
    at = locate(next.starts_with('/') ? AT_FDCWD : at.directory.get(), next, path);
  }
}

// True when the caller may rename over other users' files in a sticky
// directory (CAP_FOWNER), as root usually may.
bool mayReplaceOthersFiles() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  if (::syscall(SYS_capget, &header, data.data()) != 0) {
    return ::geteuid() == 0;
  }
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// What an existing target brings to its replacement.
struct ExistingTarget {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// The check on an existing regular file, already opened for writing, that
// makes a rename over it fail, made before anything is written. (An
// immutable or append-only file never gets this far: the system refuses to
// open it for writing, see explainWriteRefusal.)
void checkReplaceable(const Location& at, const struct stat& target, const std::string& shownPath) {
  struct stat directory {};
  if (::fstat(at.directory.get(), &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
      target.st_uid != ::geteuid() && directory.st_uid != ::geteuid() && !mayReplaceOthersFiles()) {
    refuse(shownPath, EACCES, Refusal::othersFileInStickyDirectory);
  }
}

// An immutable or append-only file may not be opened for writing at all
// (EPERM); says which it is when its flags can be read.
[[noreturn]] void explainWriteRefusal(const Location& at, int error, const std::string& shownPath) {
  if (error == EPERM) {
    const Descriptor reader(
        ::openat(at.directory.get(), at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    int flags = 0;
    if (reader.valid() && ::ioctl(reader.get(), FS_IOC_GETFLAGS, &flags) == 0) {
      if ((flags & FS_IMMUTABLE_FL) != 0) {
        refuse(shownPath, EACCES, Refusal::immutable);
      }
      if ((flags & FS_APPEND_FL) != 0) {
        refuse(shownPath, EACCES, Refusal::appendOnly);
      }
    }
  }
  refuse(shownPath, error);
}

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
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, kRandomLetters> noise{};
  if (::getrandom(noise.data(), noise.size(), GRND_NONBLOCK) != static_cast<ssize_t>(noise.size())) {
    // Uniqueness comes from the exclusive creation; the noise only makes a
    // clash unlikely, so the clock will do.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto seed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    for (unsigned char& byte : noise) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  const std::size_t kept = limit > kTemporaryNameExtra ? std::min(name.size(), limit - kTemporaryNameExtra) : 0;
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
      checkUserBreak();
      const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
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
    // here, before the old file is touched.
    if (::fsync(fd_.get()) != 0) {
      fail(Operation::commit, errno);
    }
    checkUserBreak();
    if (temporaryName_.empty()) {
      nameTemporaryFile();
    }
    closeFile();
    // The last moment a break abandons the document; once the rename is
    // done, the run has succeeded.
    checkUserBreak();
    if (::renameat(target_.directory.get(), temporaryName_.c_str(), target_.directory.get(),
                   target_.name.c_str()) != 0) {
      fail(Operation::commit, errno);
    }
    committed_ = true;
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
      if (::linkat(AT_FDCWD, self.c_str(), target_.directory.get(), name.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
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
    const Descriptor directory(::openat(target_.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
Descriptor openNamedFile(const Location& at, std::string& name, const std::string& shownPath) {
  const std::size_t limit = nameLimit(at);
  for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
    name = temporaryName(at.name, limit);
    Descriptor fd(::openat(at.directory.get(), name.c_str(),
                           O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid()) {
      return fd;
    }
    if (errno != EEXIST) {
      refuse(shownPath, errno);
    }
  }
  refuse(shownPath, EEXIST);
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::unique_ptr<InputFile> LinuxFileSystem::openForReading(const std::string& path) {
  if (namesNoFile(path)) {
    throw posixError(Operation::open, path, ENOENT);
  }
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    throw posixError(Operation::open, path, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    throw posixError(Operation::open, path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    throw posixError(Operation::open, path, EISDIR);
  }
  return std::make_unique<PosixInputFile>(std::move(fd), path, identityOf(info));
}

std::optional<FileIdentity> LinuxFileSystem::identify(const std::string& path) {
  struct stat info {};
  if (namesNoFile(path) || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return identityOf(info);
}

std::unique_ptr<OutputFile> LinuxFileSystem::create(const std::string& path) {
  if (namesNoFile(path)) {
    refuse(path, ENOENT);
  }
  Location target = resolveTarget(path);

  std::optional<ExistingTarget> existing;
  struct stat info {};
  if (::fstatat(target.directory.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) {
      refuse(path, EISDIR);
    }
    if (S_ISBLK(info.st_mode)) {
      refuse(path, EINVAL, Refusal::blockDevice);
    }
    // The file must be writable as it stands: a file marked read-only is not
    // replaced, not even by a user whom the system would let write it. Not
    // following a link here keeps a link swapped in after the resolution
    // from being followed unchecked.
    Descriptor probe(::openat(target.directory.get(), target.name.c_str(),
                              O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid()) {
      explainWriteRefusal(target, errno, path);
    }
    // What was opened is what counts, whatever the name showed before.
    if (::fstat(probe.get(), &info) != 0) {
      refuse(path, errno);
    }
    if (S_ISBLK(info.st_mode)) {
      refuse(path, EINVAL, Refusal::blockDevice);
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      refuse(path, EACCES);
    }
    if (!S_ISREG(info.st_mode)) {
      // A pipe waits for its reader as any writer's would.
      const int flags = ::fcntl(probe.get(), F_GETFL);
      if (flags < 0 || ::fcntl(probe.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refuse(path, errno);
      }
      return std::make_unique<PosixOutputFile>(std::move(probe), path);
    }
    checkReplaceable(target, info, path);
    existing = ExistingTarget{info.st_mode, info.st_uid, info.st_gid};
  }

  std::string temporary;
  Descriptor fd = openUnnamedFile(target, kCreatedFileMode, path);
  if (!fd.valid()) {
    fd = openNamedFile(target, temporary, path);
  }
  // From here on the document owns the temporary file and removes it on any failure.
  const int descriptor = fd.get();
  auto document = std::make_unique<PosixOutputFile>(std::move(fd), path, std::move(target), temporary);

  mode_t mode = kCreatedFileMode & ~currentUmask();
  if (existing) {
    // Keep the old file's owner and group where the caller may set them,
    // as far as it may: another user's file stays that user's. Where not
    // even the group may be kept, the new file is the caller's own, as a
    // new file would be; the document is written either way.
    if (::fchown(descriptor, existing->owner, existing->group) != 0) {
      const bool groupKept = ::fchown(descriptor, static_cast<uid_t>(-1), existing->group) == 0;
      static_cast<void>(groupKept);
    }
    // Set-user-ID and set-group-ID bits are never carried over: the new
    // file is not the program the old bits were set for.
    mode = existing->mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (::fchmod(descriptor, mode) != 0) {
    refuse(path, errno);
  }
  return document;
}

}  // namespace kolvenbrisander::platform
