#include <string>
#include <string_view>

#include "driver/conversion_state.hpp"
#include "driver/driver.hpp"
#include "driver/texts.hpp"

namespace kolvenbrisander {

namespace {

// How many parameters there are, and the first of them. A parameter is a run
// of characters above the blank; blanks and control characters separate
// parameters, also inside one argument. Found without allocating, so that the
// language asked for is known even when memory has run out.
struct Words {
  std::size_t count = 0;
  std::string_view first;
};

template <typename Arguments>
Words scanWords(const Arguments& arguments) {
  Words words;
  for (const std::string_view argument : arguments) {
    std::size_t start = 0;
    while (start < argument.size()) {
      while (start < argument.size() && static_cast<unsigned char>(argument[start]) <= ' ') {
        ++start;
      }
      std::size_t end = start;
      while (end < argument.size() && static_cast<unsigned char>(argument[end]) > ' ') {
        ++end;
      }
      if (end > start && words.count++ == 0) {
        words.first = argument.substr(start, end - start);
      }
      start = end;
    }
  }
  return words;
}

bool asksForEnglish(const Words& words) { return words.count == 1 && words.first == "-e"; }

// The running program's usage line, with where to read more as the platform
// keeps its manual.
std::string_view usageHint(const ConversionState& state) {
  const texts::UsageHint& hint = state.kind.usageHint;
  return state.platform.manual == platform::Manual::htmlBesideProgram ? hint.htmlManual
                                                                      : hint.manualPage;
}

}  // namespace

Language languageAskedFor(std::span<char* const> arguments) noexcept {
  return asksForEnglish(scanWords(arguments)) ? Language::english : Language::german;
}

bool readCommandLine(ConversionState& state, std::span<const std::string> arguments) {
  const Words words = scanWords(arguments);
  state.language = asksForEnglish(words) ? Language::english : Language::german;
  if (words.count == 0 || asksForEnglish(words)) {
    return true;
  }
  state.platform.console.write(words.count > 1 ? texts::kTooManyParameters
                                               : texts::kWrongParameter);
  state.platform.console.writeDiagnostic(usageHint(state));
  return false;
}

}  // namespace kolvenbrisander
