#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "memory_platform.hpp"
#include "udcf/udcf.hpp"

namespace kolvenbrisander::test_support {

// The fixed moment every in-memory run is converted at: 7 March 2004, 9:05.
inline constexpr platform::LocalDateTime kConversionTime{2004, 3, 7, 9, 5};

// A whole run in memory: keyboard input, files, a fixed clock.
struct InMemoryRun {
  platform::MemoryConsole console;
  platform::MemoryFileSystem files;
  platform::FixedClock clock{kConversionTime};
  // Where the usage hint says the manual is.
  platform::Manual manual = platform::Manual::page;
  int exitCode = -1;
  Language language = Language::german;

  int run(std::vector<std::string> arguments = {}, const DocumentKind& kind = udcf::kDocumentKind) {
    platform::Platform services{console, files, clock, manual};
    const RunOutcome outcome = runConversion(services, arguments, kind);
    exitCode = outcome.exitCode;
    language = outcome.language;
    return exitCode;
  }

  std::optional<std::string> file(const std::string& path) const {
    const auto entry = files.files.find(path);
    if (entry == files.files.end()) {
      return std::nullopt;
    }
    return entry->second;
  }
};

}  // namespace kolvenbrisander::test_support
