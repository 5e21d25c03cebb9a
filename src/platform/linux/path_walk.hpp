#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/errors.hpp"
#include "platform/linux/descriptor.hpp"

namespace kolvenbrisander::platform {

// The trusted walk over a path: every directory on the way opened in turn,
// every link met judged before it is followed, so that what a path leads to is
// known by descriptor and no one can swap a part of it meanwhile.

// The system reads a path only up to its first NUL byte, so a path that holds
// one would name another file than the one given: it names none.
bool namesNoFile(const std::string& path);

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
  // The walk to `directory` passed a directory that other users control
  // (see isTrusted()), so what they own here is not trusted.
  bool pastOthersDirectory = false;
};

// A path fails to resolve: with the system's error, or with a refusal of the
// platform's own, of what the system might allow (or would refuse only once
// the whole file is written).
[[noreturn]] void refuse(Operation operation, const std::string& shownPath, int number,
                         Refusal why = Refusal::none, std::string subject = {});

[[noreturn]] void refuse(const std::string& shownPath, int number, Refusal why = Refusal::none);

struct stat statusOf(const Descriptor& fd, Operation operation, const std::string& shownPath);

// Links, FIFOs and devices of other users. A directory is the others' when
// someone other than the caller and root owns it or may write in it (its
// group or every user: with an access list the group bits are its mask, the
// most that any named user or group is granted), for they may plant a link,
// FIFO or device in it or put a directory of theirs under one of its names.
// Once a walk has passed such a directory, every link, FIFO or device met
// later on it, also after ".." or a link that leads back to /, is followed or
// written only when it belongs to the caller or to root: a walk cannot leave
// what another user chose for it. Elsewhere anyone's are trusted: only the
// caller and root could have put them there. Stricter than the kernel's
// protected_symlinks and protected_fifos, which cover world-writable sticky
// directories only and trust their owner.
bool isTrusted(const Location& at, const struct stat& entry);

// Follows `path` by the rule above to the name it leads to in the end (which
// need not exist yet), or to the descriptor a link of /proc stands for.
Location resolve(Operation operation, const std::string& path);

// Opens the file an O_PATH descriptor stands for, anew, with `flags`:
// through /proc, or where /proc is missing, by its name at `at`, taken only
// when it is still the same file.
Descriptor reopen(const Descriptor& node, int flags, const Location* at = nullptr);

}  // namespace kolvenbrisander::platform
