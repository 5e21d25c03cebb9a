#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/errors.hpp"

namespace kolvenbrisander::platform {

// The SystemError for an errno value, in the system's own words.
inline SystemError posixError(Operation operation, std::string path, int number) {
  const bool mediumFull = number == ENOSPC || number == EDQUOT;
  return SystemError(operation, std::move(path), number, std::strerror(number), mediumFull);
}

}  // namespace kolvenbrisander::platform
