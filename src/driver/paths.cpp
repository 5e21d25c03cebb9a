/*
 * Derives both paths from the typed name by text alone, without asking the file system.
 */
#include <string>

#include "driver/driver.hpp"

namespace kolvenbrisander {

DerivedPaths derivePaths(std::string_view enteredName, const DocumentKind& kind) {
  const std::string_view extension = kind.extension;
  const std::size_t separator = enteredName.find_last_of("/\\");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = enteredName.rfind('.');
  // A dot before nameStart belongs to a directory: with "udc", "a.b/june" gives "a.b/june.log" and
  // "a.b/june.udc".
  if (dot == std::string_view::npos || dot < nameStart) {
    return {std::string(enteredName) + ".log",
            std::string(enteredName).append(".").append(extension)};
  }
  return {std::string(enteredName), std::string(enteredName.substr(0, dot + 1)).append(extension)};
}

}  // namespace kolvenbrisander
