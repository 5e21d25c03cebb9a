#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/linux/descriptor.hpp"
#include "platform/linux/path_walk.hpp"

namespace kolvenbrisander::platform {

// What a replacement keeps of the file it replaces, and the marks and checks
// that refuse a replacement before anything is written.

// The immutable and append-only marks of a file or directory, asked of the
// system without opening it for writing: statx, or where the file system
// does not report them there, the flags of a read-only opening.
struct Marks {
  bool immutable = false;
  bool appendOnly = false;
};

Marks marksOf(const Descriptor& node, const Location* at);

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

// The access list and user attributes of the file `node` stands for, read
// through /proc by path, as an O_PATH descriptor has no attributes to read;
// where /proc is missing, through a reading descriptor of the file.
std::vector<Attribute> keptAttributes(const Descriptor& node, const Location& at,
                                      const std::string& shownPath);

// Gives the new file exactly the old one's access list and user attributes;
// where that cannot be done the replacement is refused, as a document that
// lost them could be open to more users than the old one was. A file that
// inherited an access list from its directory loses it when the old file had
// none.
void keepAttributes(int fd, const std::vector<Attribute>& attributes, const std::string& shownPath);

// The checks on an existing regular file that make a replacement fail, made
// before anything is written, without opening the file for writing (which
// watchers would see, which breaks a lease and fails on a running program).
void checkReplaceable(const Location& at, const Descriptor& node, const struct stat& target,
                      const std::string& shownPath);

// A directory in which a name can be added but not taken away or replaced
// (append-only), or not changed at all (immutable), would keep a temporary
// file and never take the document.
void checkDirectory(const Location& at, const std::string& shownPath);

}  // namespace kolvenbrisander::platform
