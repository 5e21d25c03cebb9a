#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

// The SystemError for an errno value, in the system's own words, and why
// the program refused where it refused on its own account. EPERM (an
// immutable file, an append-only directory, a rename the system forbids)
// carries EACCES's number, so that the run ends with the one status of every
// refusal to replace or write (13) and never with 1, the status of a refused
// command line; the words stay EPERM's.
inline SystemError posixError(Operation operation, std::string path, int number,
                              Refusal refusal = Refusal::none, std::string subject = {}) {
  const bool mediumFull = number == ENOSPC || number == EDQUOT;
  const int status = number == EPERM ? EACCES : number;
  return SystemError(operation, std::move(path), status, std::strerror(number), mediumFull, refusal,
                     std::move(subject));
}

}  // namespace kolvenbrisander::platform
