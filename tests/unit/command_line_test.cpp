#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {
namespace {

using test_support::InMemoryRun;

const std::string kTooMany =
    "    Zuviele Kommandozeilen-Parameter ! / Too many command line parameters !\n";
const std::string kWrong =
    "      Falscher Kommandozeilen-Parameter ! / Wrong command line parameter !\n";

// Matching is exact and case-sensitive, and the number of words counts before their content: "-e
// x" is two words and gets the message for too many, although "x" would be wrong by itself.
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
    run.files.files["dives.log"] = test_support::LogbookBuilder().build();
    EXPECT_EQ(run.run(c.arguments), 1);
    EXPECT_EQ(run.console.screen, c.message) << "nothing else is shown";
    EXPECT_EQ(run.console.diagnostics,
              "kolvenbrisander: Aufruf / usage: kolvenbrisander [-e]; mehr / more: man "
              "kolvenbrisander\n");
    EXPECT_EQ(run.console.input, "dives\n") << "the prompt is never reached";
    EXPECT_FALSE(run.file("dives.udc"));
    // The refusal holds both languages; an entry point goes on in German.
    EXPECT_EQ(run.language, Language::german);
  }
}

// The usage line on standard error names the program that was called, and
// the manual as the platform keeps it; the refusal on the screen is the same
// for both programs.
TEST(CommandLine, EachProgramsUsageLineNamesThatProgram) {
  const struct {
    const DocumentKind& kind;
    platform::Manual manual;
    std::string usage;
  } cases[] = {
      {udcf::kDocumentKind, platform::Manual::page,
       "kolvenbrisander: Aufruf / usage: kolvenbrisander [-e]; mehr / more: man kolvenbrisander\n"},
      {udcf::kDocumentKind, platform::Manual::htmlBesideProgram,
       "kolvenbrisander: Aufruf / usage: kolvenbrisander [-e]; mehr / more: "
       "kolvenbrisander.html\n"},
      {uddf::kDocumentKind, platform::Manual::page,
       "kolvenbrisander-uddf: Aufruf / usage: kolvenbrisander-uddf [-e]; mehr / more: man "
       "kolvenbrisander-uddf\n"},
      // One HTML manual beside both programs.
      {uddf::kDocumentKind, platform::Manual::htmlBesideProgram,
       "kolvenbrisander-uddf: Aufruf / usage: kolvenbrisander-uddf [-e]; mehr / more: "
       "kolvenbrisander.html\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usage);
    InMemoryRun run;
    run.manual = c.manual;
    EXPECT_EQ(run.run({"-x"}, c.kind), 1);
    EXPECT_EQ(run.console.screen, kWrong);
    EXPECT_EQ(run.console.diagnostics, c.usage);
  }
}

TEST(CommandLine, ChoosesTheLanguage) {
  const struct {
    std::vector<std::string> arguments;
    std::string countLine;
    Language language;
  } cases[] = {
      {{}, " In der Datei sind 0 TGs gespeichert.\n", Language::german},
      // An empty argument is no word.
      {{""}, " In der Datei sind 0 TGs gespeichert.\n", Language::german},
      {{"-e"}, " In this file 0 dives are stored.\n", Language::english},
      {{" -e\t"}, " In this file 0 dives are stored.\n", Language::english},
  };
  for (const auto& c : cases) {
    InMemoryRun run;
    run.console.input = "dives\n";
    run.files.files["dives.log"] = test_support::LogbookBuilder().build();
    EXPECT_EQ(run.run(c.arguments), 0);
    // With no dives in the logbook nothing follows the count line, so it must end the screen text
    // and shows the chosen language by itself.
    EXPECT_TRUE(run.console.screen.ends_with(c.countLine)) << run.console.screen;
    EXPECT_EQ(run.console.diagnostics, "");
    // The run reports the language it spoke, for the entry points' own closing texts.
    EXPECT_EQ(run.language, c.language);
  }
}

}  // namespace
}  // namespace kolvenbrisander
