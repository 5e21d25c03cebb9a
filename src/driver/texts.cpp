/*
 * Expands the numbered marks of a message in one left-to-right pass over its text.
 */
#include "driver/texts.hpp"

namespace kolvenbrisander::texts {

std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  filled.reserve(text.size() + 32);
  std::size_t at = 0;
  while (at < text.size()) {
    // The bound on at + 2 keeps the look-ahead inside the text: a "{1" at its very end is copied
    // as plain characters.
    const bool mark = text[at] == '{' && at + 2 < text.size() && text[at + 1] >= '1' &&
                      text[at + 1] <= '9' && text[at + 2] == '}';
    const std::size_t index = mark ? static_cast<std::size_t>(text[at + 1] - '1') : 0;
    if (mark && index < values.size()) {
      filled += values.begin()[index];
      at += 3;
    } else {
      filled += text[at];
      ++at;
    }
  }
  return filled;
}

}  // namespace kolvenbrisander::texts
