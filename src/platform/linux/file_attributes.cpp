/*
 * Decides whether an existing file may be replaced and carries its attributes over to the new one.
 * checkReplaceable and checkDirectory ask marksOf for the immutable and append-only marks and
 * change nothing; keptAttributes collects a list that keepAttributes later writes to another
 * descriptor. Failures go to refuse(), and the code after such a call counts on it not returning.
 * Because the node may be unreadable itself, queries go through an empty path, /proc or a second,
 * read-only opening.
 */
#include "platform/linux/file_attributes.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kolvenbrisander::platform {

namespace {

// True when the caller may rename over other users' files in a sticky
// directory (CAP_FOWNER), as root usually may.
bool mayReplaceOthersFiles() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  // Process id 0 in the header means the caller. Version 3 spreads the capabilities over two
  // 32-bit words: CAP_FOWNER is number 3, so it is found in word 0 under mask 8. If the call
  // fails, effective user 0 is taken to have it.
  if (::syscall(SYS_capget, &header, data.data()) != 0) {
    return ::geteuid() == 0;
  }
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Handed to fremovexattr through data(), so it must remain a complete literal with its terminating
// zero.
constexpr std::string_view kAccessList = "system.posix_acl_access";

bool isKept(std::string_view attribute) {
  return attribute == kAccessList || attribute.starts_with("user.");
}

// The system's answer for a file system that has no attributes at all.
bool noAttributesHere(int error) { return error == EOPNOTSUPP || error == ENOTSUP; }

}  // namespace

Marks marksOf(const Descriptor& node, const Location* at) {
  struct statx info {};
  constexpr std::uint64_t kBoth = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  // A clear attribute bit means "not set" only if the mask says the file system reports it. Unless
  // both bits are in the mask, the answer is dropped and the flags are asked instead.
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
  // When neither way gives an answer, both marks stay false and the callers do not refuse because
  // of them.
  return {};
}

std::vector<Attribute> keptAttributes(const Descriptor& node, const Location& at,
                                      const std::string& shownPath) {
  const std::string self = "/proc/self/fd/" + std::to_string(node.get());
  Descriptor reader;
  // A size of 0 only asks for the length, so this is a cheap probe. Just ENOENT switches to the
  // reading descriptor; other errors come up again in the loop below and are dealt with there.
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
  // Asks for the size, then reads; a list that shrank in between is cut to what was read.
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
  // The names lie end to end, each with its zero byte: for "user.a" and "user.b" the 14 bytes are
  // walked with next at 0, 7 and 14.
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
        // An attribute removed since the names were listed ends here too, with ENODATA, so it is
        // not silently left out.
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

void keepAttributes(int fd, const std::vector<Attribute>& attributes,
                    const std::string& shownPath) {
  bool accessListKept = false;
  for (const Attribute& attribute : attributes) {
    // Flag 0 creates the attribute or overwrites one already there.
    if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                    0) != 0) {
      refuse(shownPath, errno);
    }
    accessListKept = accessListKept || attribute.name == kAccessList;
  }
  // ENODATA means there was no access list to remove, and a file system without attributes cannot
  // hold one; both already give the wanted result.
  if (!accessListKept && ::fremovexattr(fd, kAccessList.data()) != 0 && errno != ENODATA &&
      !noAttributesHere(errno)) {
    refuse(shownPath, errno);
  }
}

void checkReplaceable(const Location& at, const Descriptor& node, const struct stat& target,
                      const std::string& shownPath) {
  // The file must be writable as it stands: a file marked read-only is not
  // replaced, not even by a user whom the system would let write it.
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    refuse(shownPath, EACCES);
  }
  // Asked before the access check, so that a marked file is refused with its own reason and not
  // with a bare errno.
  const Marks marks = marksOf(node, &at);
  if (marks.immutable) {
    refuse(shownPath, EACCES, Refusal::immutable);
  }
  if (marks.appendOnly) {
    refuse(shownPath, EACCES, Refusal::appendOnly);
  }
  // AT_EACCESS checks with the effective user and group, where the default would take the real
  // ones.
  if (::faccessat(node.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) {
    refuse(shownPath, errno);
  }
  struct stat directory {};
  // In a sticky directory only the owner of the file or of the directory may rename over it: with
  // mode 1777 owned by root, user 1000 is refused a file of user 1001. The capability is looked up
  // last, when ownership has not settled it.
  if (::fstat(at.directory.get(), &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
      target.st_uid != ::geteuid() && directory.st_uid != ::geteuid() && !mayReplaceOthersFiles()) {
    refuse(shownPath, EACCES, Refusal::othersFileInStickyDirectory);
  }
}

void checkDirectory(const Location& at, const std::string& shownPath) {
  const Marks marks = marksOf(at.directory, nullptr);
  if (marks.immutable) {
    refuse(shownPath, EACCES, Refusal::immutableDirectory);
  }
  if (marks.appendOnly) {
    refuse(shownPath, EACCES, Refusal::appendOnlyDirectory);
  }
}

}  // namespace kolvenbrisander::platform
