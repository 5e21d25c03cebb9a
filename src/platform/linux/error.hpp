#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

// What an errno value means to a user.
constexpr Cause causeOf(int number) noexcept {
  switch (number) {
    case ENOENT: return Cause::noSuchFile;
    case EACCES: return Cause::noPermission;
    case EROFS: return Cause::readOnlyFileSystem;
    case ENOSPC: return Cause::mediumFull;
    case EDQUOT: return Cause::quotaExceeded;
    case ENAMETOOLONG: return Cause::nameTooLong;
    case EISDIR: return Cause::isDirectory;
    case ENOTDIR: return Cause::notDirectory;
    case EMLINK: return Cause::tooManyLinks;
    case ELOOP: return Cause::linkLoop;
    case EIO: return Cause::inputOutput;
    case EMFILE:
    case ENFILE: return Cause::tooManyOpenFiles;
    case EFBIG: return Cause::fileTooLarge;
    case EBUSY: return Cause::busy;
    case EPIPE: return Cause::brokenPipe;
    default: return Cause::other;
  }
}

// The SystemError for an errno value, in the system's own words, and why
// the program refused where it refused on its own account. EPERM (an
// immutable file, an append-only directory, a rename the system forbids)
// carries EACCES's number, so that the run ends with the one status of every
// refusal to replace or write (13) and never with 1, the status of a refused
// command line; the words stay EPERM's, and so does the number they are
// shown with.
inline SystemError posixError(Operation operation, std::string path, int number,
                              Refusal refusal = Refusal::none, std::string subject = {}) {
  const bool mediumFull = number == ENOSPC || number == EDQUOT;
  const int status = number == EPERM ? EACCES : number;
  return SystemError(operation, std::move(path), status, std::strerror(number), mediumFull, refusal,
                     std::move(subject), causeOf(number), number);
}

}  // namespace kolvenbrisander::platform
