#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"

namespace kolvenbrisander {
namespace {

using testing::InMemoryRun;

const std::string kTooMany =
    "    Zuviele Kommandozeilen-Parameter ! / Too many command line parameters !\n";
const std::string kWrong =
    "      Falscher Kommandozeilen-Parameter ! / Wrong command line parameter !\n";

TEST(CommandLine, RefusesAnythingButNothingOrExactlyDashE) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-E"}, kWrong},
      {{"-x"}, kWrong},
      {{"e"}, kWrong},
      {{"-e", "-e"}, kTooMany},
      {{"-e", "dives"}, kTooMany},
      {{"-e x"}, kTooMany},  // blanks separate words also inside one argument
  };
  for (const auto& c : cases) {
    InMemoryRun run;
    run.console.input = "dives\n";
    run.files.files["dives.log"] = testing::LogbookBuilder().build();
    EXPECT_EQ(run.run(c.arguments), 1);
    EXPECT_EQ(run.console.screen, c.message) << "nothing else is shown";
    EXPECT_EQ(run.console.diagnostics,
              "kolvenbrisander: Aufruf / usage: kolvenbrisander [-e]; mehr / more: man "
              "kolvenbrisander\n");
    EXPECT_EQ(run.console.input, "dives\n") << "the prompt is never reached";
    EXPECT_FALSE(run.file("dives.udc"));
  }
}

TEST(CommandLine, ChoosesTheLanguage) {
  const struct {
    std::vector<std::string> arguments;
    std::string countLine;
  } cases[] = {
      {{}, " In der Datei sind 0 TGs gespeichert.\n"},
      {{""}, " In der Datei sind 0 TGs gespeichert.\n"},  // an empty argument is no word
      {{"-e"}, " In this file 0 dives are stored.\n"},
      {{" -e\t"}, " In this file 0 dives are stored.\n"},
  };
  for (const auto& c : cases) {
    InMemoryRun run;
    run.console.input = "dives\n";
    run.files.files["dives.log"] = testing::LogbookBuilder().build();
    EXPECT_EQ(run.run(c.arguments), 0);
    EXPECT_TRUE(run.console.screen.ends_with(c.countLine)) << run.console.screen;
    EXPECT_EQ(run.console.diagnostics, "");
    // What the entry points ask afterwards (for their own closing texts) is the run's choice.
    EXPECT_EQ(asksForEnglish(c.arguments), c.countLine.starts_with(" In this"));
  }
}

}  // namespace
}  // namespace kolvenbrisander
