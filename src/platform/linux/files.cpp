#include "platform/linux/linux_platform.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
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

// Where a path leads: a name in an opened directory. Every step of a
// replacement works on the directory descriptor, so that no one can swap a
// directory of the path for a link between the checks and the rename, and so
// that only the names, not the whole path, must fit the system's limits.
// A link of /proc to an open pipe, terminal or other descriptor that is no
// file of a directory leads to that descriptor itself (`through`).
struct Location {
  Descriptor directory;  // opened with O_PATH: only looked up in, never read
  std::string name;
  std::string shownDirectory;  // the directory as a path, for messages: "" or ending with "/"
  Descriptor through;          // O_PATH, when the path leads to a descriptor
};

// A path fails to resolve: with the system's error, or with a refusal of the
// platform's own, of what the system might allow (or would refuse only once
// the whole file is written).
[[noreturn]] void refuse(Operation operation, const std::string& shownPath, int number,
                         Refusal why = Refusal::none, std::string subject = {}) {
  throw posixError(operation, shownPath, number, why, std::move(subject));
}

[[noreturn]] void refuse(const std::string& shownPath, int number, Refusal why = Refusal::none) {
  refuse(Operation::create, shownPath, number, why);
}

Descriptor openPath(int base, const char* name, int flags, Operation operation,
                    const std::string& shownPath) {
  Descriptor fd(::openat(base, name, O_PATH | O_CLOEXEC | flags));
  if (!fd.valid()) {
    refuse(operation, shownPath, errno);
  }
  return fd;
}

struct stat statusOf(const Descriptor& fd, Operation operation, const std::string& shownPath) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    refuse(operation, shownPath, errno);
  }
  return info;
}

// Links in shared directories: in a directory every user may write in
// (world-writable, sticky or not) a link is followed only when it belongs to
// the caller or to root, so that another user cannot point a name there at a
// file of ours. Stricter than the kernel's protected_symlinks, which covers
// sticky directories only and trusts their owner: whoever made such a
// directory could plant the link there (also one directory deeper, in a
// world-writable directory of theirs inside /tmp). The same holds for FIFOs
// and devices written there (protected_fifos): both are "trusted" here.
bool isTrusted(const Descriptor& directory, const struct stat& entry) {
  struct stat info {};
  if (::fstat(directory.get(), &info) != 0) {
    return false;
  }
  const bool shared = (info.st_mode & S_IWOTH) != 0;
  return !shared || entry.st_uid == ::geteuid() || entry.st_uid == 0;
}

std::string readLink(const Descriptor& link, const struct stat& info, Operation operation,
                     const std::string& shownPath) {
  std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
  const ssize_t length = ::readlinkat(link.get(), "", text.data(), text.size());
  if (length < 0) {
    refuse(operation, shownPath, errno);
  }
  if (static_cast<std::size_t>(length) >= text.size()) {
    refuse(operation, shownPath, ENAMETOOLONG);  // the link grew while it was read
  }
  return std::string(text.data(), static_cast<std::size_t>(length));
}

bool onProc(const Descriptor& directory) {
  struct statfs system {};
  return ::fstatfs(directory.get(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// How a path is followed: its operation for messages, its text, and the
// links met so far.
struct Walk {
  Operation operation;
  const std::string& shownPath;
  int links = 0;
};

// A link met at `name` in `directory`: refused by the rule above, or its
// text. `isThePath` when the link is the path itself, as typed.
std::string followLink(Walk& walk, const Descriptor& directory, const std::string& shownDirectory,
                       const std::string& name, const Descriptor& link, const struct stat& info,
                       bool isThePath) {
  if (++walk.links > kMaxLinks) {
    refuse(walk.operation, walk.shownPath, ELOOP);
  }
  if (!isTrusted(directory, info)) {
    if (isThePath) {
      refuse(walk.operation, walk.shownPath, EACCES, Refusal::untrustedLink);
    }
    refuse(walk.operation, walk.shownPath, EACCES, Refusal::untrustedLinkOnTheWay,
           shownDirectory + name);
  }
  return readLink(link, info, walk.operation, walk.shownPath);
}

Descriptor rootDirectory(Walk& walk) {
  return openPath(AT_FDCWD, "/", O_DIRECTORY, walk.operation, walk.shownPath);
}

// Opens the directory `path` leads to from `base`, component by component,
// so that every link on the way is met and judged by the rule above.
Descriptor openDirectory(Walk& walk, int base, std::string shown, std::string_view path,
                         std::string& shownDirectory) {
  Descriptor current;
  std::string rest(path);
  if (rest.starts_with('/')) {
    current = rootDirectory(walk);
    shown.assign(1, '/');  // (assigning "/" trips a false -Wrestrict of g++ 12)
  } else {
    current = openPath(base, ".", O_DIRECTORY, walk.operation, walk.shownPath);
  }
  std::size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == '/') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    const std::string name = rest.substr(at, end - at);
    at = end;
    if (name == ".") {
      continue;
    }
    Descriptor next =
        openPath(current.get(), name.c_str(), O_NOFOLLOW, walk.operation, walk.shownPath);
    const struct stat info = statusOf(next, walk.operation, walk.shownPath);
    if (S_ISLNK(info.st_mode)) {
      std::string text = followLink(walk, current, shown, name, next, info, false);
      if (!text.starts_with('/') && onProc(current)) {
        // A link of /proc to something that has no path (a deleted
        // directory, say): the kernel knows where it leads.
        current =
            openPath(current.get(), name.c_str(), O_DIRECTORY, walk.operation, walk.shownPath);
        shown += name + "/";
        continue;
      }
      if (text.starts_with('/')) {
        current = rootDirectory(walk);
        shown.assign(1, '/');
      }
      rest = text + "/" + rest.substr(at);
      at = 0;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      refuse(walk.operation, walk.shownPath, ENOTDIR);
    }
    current = std::move(next);
    shown += name + "/";
  }
  shownDirectory = std::move(shown);
  return current;
}

// The directory part and the last name of `path`, looked up from `base`.
Location locate(Walk& walk, int base, const std::string& shownBase, std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view directory = ".";
  std::string name(path);
  if (slash != std::string_view::npos) {
    directory = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  // A link that leads to "dir/", "." or ".." leads to a directory.
  if (name.empty() || name == "." || name == "..") {
    refuse(walk.operation, walk.shownPath, EISDIR);
  }
  Location at;
  at.directory = openDirectory(walk, base, shownBase, directory, at.shownDirectory);
  at.name = std::move(name);
  return at;
}

// Follows `path` by the rule above to the name it leads to in the end (which
// need not exist yet), or to the descriptor a link of /proc stands for.
Location resolve(Operation operation, const std::string& path) {
  Walk walk{operation, path};
  Location at = locate(walk, AT_FDCWD, "", path);
  for (bool isThePath = true;; isThePath = false) {
    Descriptor node(::openat(at.directory.get(), at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!node.valid()) {
      if (errno == ENOENT) {
        return at;  // a new file, also at the end of a dangling link
      }
      // A single name too long for its file system: the document's own.
      const bool nameTooLong = errno == ENAMETOOLONG && operation == Operation::create;
      refuse(operation, path, errno, nameTooLong ? Refusal::documentNameTooLong : Refusal::none);
    }
    const struct stat info = statusOf(node, operation, path);
    if (!S_ISLNK(info.st_mode)) {
      return at;
    }
    const std::string text =
        followLink(walk, at.directory, at.shownDirectory, at.name, node, info, isThePath);
    if (!text.starts_with('/') && onProc(at.directory)) {
      // /dev/stdout, /proc/self/fd/N: a pipe, a socket, an unnamed file has
      // no path; the kernel leads to it.
      Descriptor target(::openat(at.directory.get(), at.name.c_str(), O_PATH | O_CLOEXEC));
      if (!target.valid()) {
        refuse(operation, path, errno);
      }
      at.through = std::move(target);
      return at;
    }
    at = locate(walk, at.directory.get(), at.shownDirectory, text);
  }
}

// Opens the file an O_PATH descriptor stands for, anew, with `flags`:
// through /proc, or where /proc is missing, by its name at `at`, taken only
// when it is still the same file.
Descriptor reopen(const Descriptor& node, int flags, const Location* at = nullptr) {
  const std::string self = "/proc/self/fd/" + std::to_string(node.get());
  Descriptor fd(::open(self.c_str(), flags | O_CLOEXEC));
  if (fd.valid() || errno != ENOENT || at == nullptr) {
    return fd;
  }
  fd = Descriptor(::openat(at->directory.get(), at->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  struct stat expected {};
  if (fd.valid() && (::fstat(fd.get(), &opened) != 0 || ::fstat(node.get(), &expected) != 0 ||
                     opened.st_dev != expected.st_dev || opened.st_ino != expected.st_ino)) {
    fd.reset();
    errno = ENOENT;
  }
  return fd;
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

// The immutable and append-only marks of a file or directory, asked of the
// system without opening it for writing: statx, or where the file system
// does not report them there, the flags of a read-only opening.
struct Marks {
  bool immutable = false;
  bool appendOnly = false;
};

Marks marksOf(const Descriptor& node, const Location* at) {
  struct statx info {};
  constexpr std::uint64_t kBoth = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  if (::statx(node.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) == 0 &&
      (info.stx_attributes_mask & kBoth) == kBoth) {
    return {(info.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
            (info.stx_attributes & STATX_ATTR_APPEND) != 0};
  }
  // A directory (no `at`) is opened as its own ".".
  const Descriptor reader =
      at != nullptr ? reopen(node, O_RDONLY | O_NONBLOCK | O_NOCTTY, at)
                    : Descriptor(::openat(node.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  if (reader.valid() && ::ioctl(reader.get(), FS_IOC_GETFLAGS, &flags) == 0) {
    return {(flags & FS_IMMUTABLE_FL) != 0, (flags & FS_APPEND_FL) != 0};
  }
  return {};
}

// What an existing target brings to its replacement: owner, group, mode, and
// the access list and user attributes it carries.
struct Attribute {
  std::string name;
  std::string value;
};

struct ExistingTarget {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::vector<Attribute> attributes;
};

constexpr std::string_view kAccessList = "system.posix_acl_access";

bool isKept(std::string_view attribute) {
  return attribute == kAccessList || attribute.starts_with("user.");
}

// The system's answer for a file system that has no attributes at all.
bool noAttributesHere(int error) { return error == EOPNOTSUPP || error == ENOTSUP; }

// The access list and user attributes of the file `node` stands for, read
// through /proc by path, as an O_PATH descriptor has no attributes to read;
// where /proc is missing, through a reading descriptor of the file.
std::vector<Attribute> keptAttributes(const Descriptor& node, const Location& at,
                                      const std::string& shownPath) {
  const std::string self = "/proc/self/fd/" + std::to_string(node.get());
  Descriptor reader;
  if (::listxattr(self.c_str(), nullptr, 0) < 0 && errno == ENOENT) {
    reader = reopen(node, O_RDONLY | O_NONBLOCK | O_NOCTTY, &at);
    if (!reader.valid()) {
      refuse(shownPath, errno);
    }
  }
  const auto list = [&](char* names, std::size_t size) {
    return reader.valid() ? ::flistxattr(reader.get(), names, size)
                          : ::listxattr(self.c_str(), names, size);
  };
  const auto get = [&](const std::string& name, char* value, std::size_t size) {
    return reader.valid() ? ::fgetxattr(reader.get(), name.c_str(), value, size)
                          : ::getxattr(self.c_str(), name.c_str(), value, size);
  };
  std::vector<Attribute> kept;
  std::vector<char> names;
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) {
      if (noAttributesHere(errno)) {
        return kept;
      }
      refuse(shownPath, errno);
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = list(names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      refuse(shownPath, errno);  // ERANGE: the list grew meanwhile
    }
  }
  for (std::size_t next = 0; next < names.size();) {
    const std::string name(names.data() + next);
    next += name.size() + 1;
    if (!isKept(name)) {
      continue;
    }
    std::string value;
    for (;;) {
      const ssize_t size = get(name, nullptr, 0);
      if (size < 0) {
        refuse(shownPath, errno);
      }
      value.resize(static_cast<std::size_t>(size));
      const ssize_t got = get(name, value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        break;
      }
      if (errno != ERANGE) {
        refuse(shownPath, errno);
      }
    }
    kept.push_back({name, std::move(value)});
  }
  return kept;
}

// Gives the new file exactly the old one's access list and user attributes;
// where that cannot be done the replacement is refused, as a document that
// lost them could be open to more users than the old one was. A file that
// inherited an access list from its directory loses it when the old file had
// none.
void keepAttributes(int fd, const std::vector<Attribute>& attributes,
                    const std::string& shownPath) {
  bool accessListKept = false;
  for (const Attribute& attribute : attributes) {
    if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                    0) != 0) {
      refuse(shownPath, errno);
    }
    accessListKept = accessListKept || attribute.name == kAccessList;
  }
  if (!accessListKept && ::fremovexattr(fd, kAccessList.data()) != 0 && errno != ENODATA &&
      !noAttributesHere(errno)) {
    refuse(shownPath, errno);
  }
}

// The checks on an existing regular file that make a replacement fail, made
// before anything is written, without opening the file for writing (which
// watchers would see, which breaks a lease and fails on a running program).
void checkReplaceable(const Location& at, const Descriptor& node, const struct stat& target,
                      const std::string& shownPath) {
  // The file must be writable as it stands: a file marked read-only is not
  // replaced, not even by a user whom the system would let write it.
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    refuse(shownPath, EACCES);
  }
  const Marks marks = marksOf(node, &at);
  if (marks.immutable) {
    refuse(shownPath, EACCES, Refusal::immutable);
  }
  if (marks.appendOnly) {
    refuse(shownPath, EACCES, Refusal::appendOnly);
  }
  if (::faccessat(node.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) {
    refuse(shownPath, errno);
  }
  struct stat directory {};
  if (::fstat(at.directory.get(), &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
      target.st_uid != ::geteuid() && directory.st_uid != ::geteuid() && !mayReplaceOthersFiles()) {
    refuse(shownPath, EACCES, Refusal::othersFileInStickyDirectory);
  }
}

// A directory in which a name can be added but not taken away or replaced
// (append-only), or not changed at all (immutable), would keep a temporary
// file and never take the document.
void checkDirectory(const Location& at, const std::string& shownPath) {
  const Marks marks = marksOf(at.directory, nullptr);
  if (marks.immutable) {
    refuse(shownPath, EACCES, Refusal::immutableDirectory);
  }
  if (marks.appendOnly) {
    refuse(shownPath, EACCES, Refusal::appendOnlyDirectory);
  }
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

}  // namespace

std::unique_ptr<InputFile> LinuxFileSystem::openForReading(const std::string& path) {
  if (namesNoFile(path)) {
    throw posixError(Operation::open, path, ENOENT);
  }
  const Location at = resolve(Operation::open, path);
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

std::optional<FileIdentity> LinuxFileSystem::standardInputIdentity() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode))) {
    return std::nullopt;
  }
  return identityOf(info);
}

namespace {

// A target that is not a regular file, written where it is: a device, a
// pipe, a descriptor of the process. A block device is never written.
std::unique_ptr<OutputFile> openDirectly(const Location& at, const Descriptor& node,
                                         const std::string& path) {
  const struct stat info = statusOf(node, Operation::create, path);
  if (S_ISBLK(info.st_mode)) {
    refuse(path, EINVAL, Refusal::blockDevice);
  }
  if (!at.through.valid() && !isTrusted(at.directory, info)) {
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
