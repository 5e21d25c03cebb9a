#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

// The SystemError for an errno value, in the system's own words, and why
// the program refused where it refused on its own account.
inline SystemError posixError(Operation operation, std::string path, int number,
                              Refusal refusal = Refusal::none) {
  const bool mediumFull = number == ENOSPC || number == EDQUOT;
  return SystemError(operation, std::move(path), number, std::strerror(number), mediumFull, refusal);
}

}  // namespace kolvenbrisander::platform
