#include <string>
#include <vector>

#include "driver/conversion_state.hpp"
#include "driver/driver.hpp"
#include "driver/texts.hpp"

namespace kolvenbrisander {

namespace {

// A parameter is a run of characters above the blank; blanks and control
// characters separate parameters, also inside one argument.
std::vector<std::string_view> commandLineWords(std::span<const std::string> arguments) {
  std::vector<std::string_view> words;
  for (const std::string& argument : arguments) {
    std::size_t start = 0;
    while (start < argument.size()) {
      while (start < argument.size() && static_cast<unsigned char>(argument[start]) <= ' ') {
        ++start;
      }
      std::size_t end = start;
      while (end < argument.size() && static_cast<unsigned char>(argument[end]) > ' ') {
        ++end;
      }
      if (end > start) {
        words.emplace_back(argument.data() + start, end - start);
      }
      start = end;
    }
  }
  return words;
}

// Where to read more, as the platform keeps its manual.
std::string_view usageHint(const ConversionState& state) {
  return state.platform.manual == platform::Manual::htmlBesideProgram ? texts::kUsageHintHtmlManual
                                                                      : texts::kUsageHint;
}

}  // namespace

bool readCommandLine(ConversionState& state, std::span<const std::string> arguments) {
  const std::vector<std::string_view> words = commandLineWords(arguments);
  if (words.empty()) {
    state.language = Language::german;
    return true;
  }
  if (words.size() > 1) {
    state.platform.console.write(texts::kTooManyParameters);
    state.platform.console.writeDiagnostic(usageHint(state));
    return false;
  }
  if (words.front() != "-e") {
    state.platform.console.write(texts::kWrongParameter);
    state.platform.console.writeDiagnostic(usageHint(state));
    return false;
  }
  state.language = Language::english;
  return true;
}

}  // namespace kolvenbrisander
