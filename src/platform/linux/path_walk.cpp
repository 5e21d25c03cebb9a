#include "platform/linux/path_walk.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/error.hpp"

namespace kolvenbrisander::platform {

bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

[[noreturn]] void refuse(Operation operation, const std::string& shownPath, int number, Refusal why,
                         std::string subject) {
  throw posixError(operation, shownPath, number, why, std::move(subject));
}

[[noreturn]] void refuse(const std::string& shownPath, int number, Refusal why) {
  refuse(Operation::create, shownPath, number, why);
}

struct stat statusOf(const Descriptor& fd, Operation operation, const std::string& shownPath) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    refuse(operation, shownPath, errno);
  }
  return info;
}

namespace {

bool isTheCallersOrRoots(const struct stat& entry) {
  return entry.st_uid == ::geteuid() || entry.st_uid == 0;
}

bool isOthersDirectory(const struct stat& directory) {
  return !isTheCallersOrRoots(directory) || (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The rule of isTrusted() for a walk that has or has not passed a directory
// of others'.
bool isTrustedAfter(bool pastOthersDirectory, const struct stat& entry) {
  return !pastOthersDirectory || isTheCallersOrRoots(entry);
}

}  // namespace

bool isTrusted(const Location& at, const struct stat& entry) {
  return isTrustedAfter(at.pastOthersDirectory, entry);
}

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;

Descriptor openPath(int base, const char* name, int flags, Operation operation,
                    const std::string& shownPath) {
  Descriptor fd(::openat(base, name, O_PATH | O_CLOEXEC | flags));
  if (!fd.valid()) {
    refuse(operation, shownPath, errno);
  }
  return fd;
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

// A directory by its identity, to tell whether ".." leads back to it.
struct DirectoryIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryIdentity&) const = default;
};

DirectoryIdentity identityOf(const struct stat& directory) {
  return {directory.st_dev, directory.st_ino};
}

// How a path is followed: its operation for messages, its text, the links
// met so far, and whether it has passed a directory of other users. That
// mark is never cleared: neither ".." nor a link back to / leaves behind the
// directory that led there. `cameFrom` holds the directories the walk came
// down from by name to where it stands, the nearest last; it is empty where
// the walk started (the working directory, /, a directory a link of /proc
// led to).
struct Walk {
  Operation operation;
  const std::string& shownPath;
  int links = 0;
  bool pastOthersDirectory = false;
  std::vector<DirectoryIdentity> cameFrom = {};

  void enter(const struct stat& directory) {
    pastOthersDirectory = pastOthersDirectory || isOthersDirectory(directory);
  }
  void enter(const Descriptor& directory) { enter(statusOf(directory, operation, shownPath)); }
};

// A link met at `name` in the walk's current directory: refused by the rule
// of isTrusted(), or its text. `isThePath` when the link is the path itself,
// as typed.
std::string followLink(Walk& walk, const std::string& shownDirectory, const std::string& name,
                       const Descriptor& link, const struct stat& info, bool isThePath) {
  if (++walk.links > kMaxLinks) {
    refuse(walk.operation, walk.shownPath, ELOOP);
  }
  if (!isTrustedAfter(walk.pastOthersDirectory, info)) {
    if (isThePath) {
      refuse(walk.operation, walk.shownPath, EACCES, Refusal::untrustedLink);
    }
    refuse(walk.operation, walk.shownPath, EACCES, Refusal::untrustedLinkOnTheWay,
           shownDirectory + name);
  }
  return readLink(link, info, walk.operation, walk.shownPath);
}

// Opens a directory of the walk and enters it.
Descriptor enterDirectory(Walk& walk, int base, const char* name) {
  Descriptor directory = openPath(base, name, O_DIRECTORY, walk.operation, walk.shownPath);
  walk.enter(directory);
  return directory;
}

Descriptor rootDirectory(Walk& walk) {
  walk.cameFrom.clear();
  return enterDirectory(walk, AT_FDCWD, "/");
}

// Whoever may write a directory and the one it is in may move it into a
// directory of theirs, also while a walk stands in it, and so choose where
// its ".." leads: the logbook's walk and the document's could then end in
// different places. So ".." (`parent`, opened from `current`) is followed
// only back to the directory the walk came down from, and, out of the
// directory where the walk started, not from a directory of others' into
// another.
void leaveByDotDot(Walk& walk, const Descriptor& current, const struct stat& parent,
                   const std::string& shown) {
  bool backTheWayItCame = false;
  if (!walk.cameFrom.empty()) {
    backTheWayItCame = walk.cameFrom.back() == identityOf(parent);
    walk.cameFrom.pop_back();
  } else {
    backTheWayItCame = !isOthersDirectory(statusOf(current, walk.operation, walk.shownPath)) ||
                       !isOthersDirectory(parent);
  }
  if (!backTheWayItCame) {
    refuse(walk.operation, walk.shownPath, EACCES, Refusal::untrustedParent, shown + "..");
  }
}

// Opens the directory `path` leads to from `base`, component by component,
// so that every link on the way is met and judged by the rule of isTrusted().
Descriptor openDirectory(Walk& walk, int base, std::string shown, std::string_view path,
                         std::string& shownDirectory) {
  Descriptor current;
  std::string rest(path);
  if (rest.starts_with('/')) {
    current = rootDirectory(walk);
    shown.assign(1, '/');  // (assigning "/" trips a false -Wrestrict of g++ 12)
  } else {
    // Where a relative path starts (the working directory, or the directory
    // of a link) is judged too: its links may be its owner's.
    current = enterDirectory(walk, base, ".");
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
      std::string text = followLink(walk, shown, name, next, info, false);
      if (!text.starts_with('/') && onProc(current)) {
        // A link of /proc to something that has no path (a deleted
        // directory, say): the kernel knows where it leads.
        walk.cameFrom.clear();
        current = enterDirectory(walk, current.get(), name.c_str());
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
    if (name == "..") {
      leaveByDotDot(walk, current, info, shown);
    } else {
      walk.cameFrom.push_back(identityOf(statusOf(current, walk.operation, walk.shownPath)));
    }
    walk.enter(info);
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
  at.pastOthersDirectory = walk.pastOthersDirectory;
  return at;
}

}  // namespace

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
    const std::string text = followLink(walk, at.shownDirectory, at.name, node, info, isThePath);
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

Descriptor reopen(const Descriptor& node, int flags, const Location* at) {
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

}  // namespace kolvenbrisander::platform
