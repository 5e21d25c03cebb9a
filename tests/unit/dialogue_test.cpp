/*
 * Pins what the user sees and types: the screen text byte for byte, the lines on standard error
 * and the exit codes. The expected opening dialogue comes from a shared helper for each language,
 * and the tests append the echoed name, the count line and one report line per dive. The in-memory
 * console supplies the typed line and collects both outputs, so a test sets input and files, runs
 * once and then compares. The UDDF program is checked against the UDCF program's own output rather
 * than against a second copy of the texts.
 */
#include <gtest/gtest.h>

#include "expected_dialogue.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;

// Both texts end at the prompt, so whatever follows in a comparison begins with the name as it was
// typed.
const std::string kGermanDialogue = test_support::germanDialogue();
const std::string kEnglishDialogue = test_support::englishDialogue();

// The dive without a profile stands between two that have one, so the transcript shows both report
// lines and also that the numbering and the profile text resume correctly after it.
std::string mixedLogbook() {
  Dive withProfile;
  withProfile.samples = test_support::plausibleProfile(10, 12.0, 1);
  Dive withoutProfile;
  withoutProfile.hasProfile = false;
  return LogbookBuilder().add(withProfile).add(withoutProfile).add(withProfile).build();
}

// The run has no terminal here, so the screen begins directly with the dialogue and any control
// sequence before it would fail the comparison.
TEST(Dialogue, GermanTranscriptIsByteExact) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = mixedLogbook();
  ASSERT_EQ(run.run(), 0);
  EXPECT_EQ(run.console.screen, kGermanDialogue +
                                    "dives\n"
                                    " In der Datei sind 3 TGs gespeichert.\n"
                                    "   Lese    1. TG ---  Schreiben des    1. TG-Profils . . .\n"
                                    "   Lese    2. TG ---  keine Profildaten vorhanden !\n"
                                    "   Lese    3. TG ---  Schreiben des    3. TG-Profils . . .\n");
  EXPECT_EQ(run.console.diagnostics, "");
}

TEST(Dialogue, EnglishTranscriptIsByteExact) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = mixedLogbook();
  ASSERT_EQ(run.run({"-e"}), 0);
  EXPECT_EQ(run.console.screen,
            kEnglishDialogue +
                "dives\n"
                " In this file 3 dives are stored.\n"
                "   reading    1. dive ---  writing    1. dive profile . . .\n"
                "   reading    2. dive ---  no dive profile data !\n"
                "   reading    3. dive ---  writing    3. dive profile . . .\n");
}

// kolvenbrisander-uddf says UDDF and ".uddf" in the help, begins its lines on
// standard error with its own name, and is otherwise the same, line for
// line, in both languages.
TEST(Dialogue, TheUddfProgramDiffersOnlyInTheHelpLineOnTheDocument) {
  const struct {
    std::vector<std::string> arguments;
    std::string_view udcfLine;
    std::string_view uddfLine;
  } languages[] = {
      {{},
       " Es wird eine UDCF-Datei gleichen Namens mit der Endung \".udc\" erzeugt. \n",
       " Es wird eine UDDF-Datei gleichen Namens mit der Endung \".uddf\" erzeugt. \n"},
      {{"-e"},
       " An UDCF file with same name but extension \".udc\" is generated. \n",
       " An UDDF file with same name but extension \".uddf\" is generated. \n"},
  };
  for (const auto& language : languages) {
    // The second logbook is five bytes long, less than the 12-byte header, so that the error path
    // is compared as well as the successful one.
    for (const std::string& logbook : {mixedLogbook(), std::string("short")}) {
      InMemoryRun udcf;
      udcf.console.input = "dives\n";
      udcf.files.files["dives.log"] = logbook;
      // The copy is taken before either program runs, so both start from the same typed line and
      // the same files.
      InMemoryRun uddf = udcf;
      udcf.run(language.arguments);
      uddf.run(language.arguments, uddf::kDocumentKind);
      std::string expected = udcf.console.screen;
      // The line is looked up, not assumed at a fixed place, and the assertion guards the replace,
      // which would throw on npos.
      const std::size_t line = expected.find(language.udcfLine);
      ASSERT_NE(line, std::string::npos) << expected;
      expected.replace(line, language.udcfLine.size(), language.uddfLine);
      EXPECT_EQ(uddf.console.screen, expected);
      if (udcf.exitCode == 0) {
        EXPECT_EQ(uddf.console.diagnostics, "");
      } else {
        const std::string_view udcfPrefix = "kolvenbrisander: ";
        // Asserting the prefix first makes the substr below cut off exactly the program's name and
        // nothing else.
        ASSERT_TRUE(udcf.console.diagnostics.starts_with(udcfPrefix)) << udcf.console.diagnostics;
        EXPECT_EQ(uddf.console.diagnostics,
                  "kolvenbrisander-uddf: " + udcf.console.diagnostics.substr(udcfPrefix.size()));
      }
      EXPECT_EQ(uddf.exitCode, udcf.exitCode);
      // The document exists exactly when the run succeeded; a failed one must not leave a partial
      // .uddf.
      EXPECT_EQ(uddf.file("dives.uddf").has_value(), udcf.exitCode == 0);
      EXPECT_FALSE(uddf.file("dives.udc").has_value());
    }
  }
}

TEST(Dialogue, ClearsTheScreenOnlyOnATerminal) {
  InMemoryRun run;
  run.console.terminalOutput = true;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = LogbookBuilder().build();
  ASSERT_EQ(run.run({"-e"}), 0);
  // The two sequences move the cursor home and erase the screen, and they must come before the
  // first line of the dialogue.
  EXPECT_TRUE(run.console.screen.starts_with("\x1b[H\x1b[2J" + kEnglishDialogue));
}

// With no input at all there is no typed line end, so the program writes one itself before the
// count line. The empty name gets the usual extensions and becomes ".log" and ".udc".
TEST(Dialogue, EndOfInputEndsTheLineAndAnEmptyNameMeansDotLog) {
  InMemoryRun run;
  run.console.input = "";
  run.files.files[".log"] = LogbookBuilder().build();
  ASSERT_EQ(run.run({"-e"}), 0);
  EXPECT_TRUE(run.file(".udc"));
  EXPECT_EQ(run.console.screen, kEnglishDialogue + "\n In this file 0 dives are stored.\n");
}

// 258 is 1 * 256 + 2, so a count cut to one byte would give 2. The number keeps its column: after
// "reading" come four spaces and "1", or two spaces and "255", five characters either way.
TEST(Dialogue, WideDiveNumbersAndCountsAreShownWhole) {
  // 258 dives: the count has 16 bits (header bytes 01 02).
  LogbookBuilder builder;
  Dive empty;
  empty.hasProfile = false;
  for (int i = 0; i < 258; ++i) {
    builder.add(empty);
  }
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = builder.build();
  ASSERT_EQ(run.run({"-e"}), 0);
  EXPECT_NE(run.console.screen.find(" In this file 258 dives are stored.\n"), std::string::npos);
  EXPECT_NE(run.console.screen.find("   reading  255. dive ---  no dive profile data !\n"),
            std::string::npos);
  EXPECT_TRUE(run.console.screen.ends_with("   reading  258. dive ---  no dive profile data !\n"));
}

TEST(Dialogue, OpenFailureSaysSoAndExitsWithTheSystemsErrorNumber) {
  // The German literals are split after some escapes because a hex escape takes in every hex digit
  // that follows it, and the "b" or "f" that comes next would become part of the number.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    std::string diagnostic;
  } cases[] = {
      {{},
       "\n Die Datei existiert nicht ! Bitte die Eingabe \xC3\xBC"
       "berpr\xC3\xBC"
       "fen !\n\n",
       "kolvenbrisander: \"missing.log\" kann nicht ge\xC3\xB6"
       "ffnet werden: Datei oder Verzeichnis nicht gefunden\n"},
      {{"-e"},
       "\n File doesn't exist ! Please check filename !\n\n",
       "kolvenbrisander: cannot open \"missing.log\": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    InMemoryRun run;
    run.console.input = "missing\n";
    run.files.files["missing.udc"] = "old document";
    EXPECT_EQ(run.run(c.arguments), 2);
    EXPECT_TRUE(run.console.screen.ends_with(" : missing\n" + c.message)) << run.console.screen;
    EXPECT_EQ(run.console.diagnostics, c.diagnostic);
    // The old document has to survive although its logbook is missing, and no commit may have been
    // tried.
    EXPECT_EQ(run.file("missing.udc"), "old document");
    EXPECT_EQ(run.files.commits, 0);
  }
}

TEST(Dialogue, TypedNamesAreShownAsTypedAlsoWhenTheyLookLikeAPlaceholder) {
  // The diagnostics put the path into a text with marks for its values; a
  // path that holds such marks itself must come out unchanged.
  for (const std::string typed : {"{1}", "{2}x", "a{1}{2}{3}"}) {
    // If the marks were filled one after another, a later pass would find the "{2}" that came in
    // with the path and replace it too.
    InMemoryRun run;
    run.console.input = typed + "\n";
    EXPECT_EQ(run.run({"-e"}), 2);
    EXPECT_EQ(run.console.diagnostics,
              "kolvenbrisander: cannot open \"" + typed + ".log\": No such file or directory\n");
  }
}

}  // namespace
}  // namespace kolvenbrisander
