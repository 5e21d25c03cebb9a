// The name piped in as a line of either kind; the console going away and
// Ctrl-C during a conversion: the program ends at once with the right code
// and leaves no file behind.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {
namespace {

constexpr std::string_view kBrokenPipe = "kolvenbrisander: cannot write to the console: Broken pipe\n";

// Many dives without profile: much console output, little work per dive.
std::string chattyLogbook() {
  test_support::LogbookBuilder builder;
  for (int i = 0; i < 1500; ++i) {
    test_support::Dive dive;
    dive.hasProfile = false;
    builder.add(dive);
  }
  return builder.build();
}

// A name piped from a file written on DOS or Windows ends with CR LF; the CR
// is not part of the name. So is a last line without any line end.
TEST(PipedName, EndsAtTheLineEndOfEitherKindOrAtTheInputsEnd) {
  test_support::Dive dive;
  dive.samples = test_support::plausibleProfile(20, 12.0, 7);
  const std::string logbook = test_support::LogbookBuilder().add(dive).build();
  for (const std::string_view typed : {"dives\r\n", "dives\n", "dives"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(typed)));
    ScratchDirectory directory;
    directory.write("dives.log", logbook);
    const Outcome outcome = runProgram(directory.path(), typed);
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_NE(outcome.output.find(" Logbook filename : dives\n In this file 1 dives are stored.\n"),
              std::string::npos)
        << describe(outcome);
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
  }
}

// Like `kolvenbrisander -e | head -c 1`: the reader takes one byte and goes.
TEST(ClosedOutput, BeforeTheNameIsEchoed) {
  ScratchDirectory directory;
  directory.write("dives.log", chattyLogbook());
  directory.write("dives.udc", kOldDocument);
  const std::string before = directory.describe();

  RunningProgram program(directory.path());
  ASSERT_EQ(program.launchError(), 0);
  program.closeOutputAfter(1);
  program.type("dives\n");
  const Outcome outcome = program.finish();

  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 32) << describe(outcome);  // EPIPE
  EXPECT_EQ(outcome.errors, kBrokenPipe);
  EXPECT_EQ(directory.describe(), before);
}

// The name is read, then the reader goes while the dives are reported. The
// output is far larger than the pipe, so the program cannot finish first.
TEST(ClosedOutput, DuringTheConversion) {
  ScratchDirectory directory;
  directory.write("dives.log", chattyLogbook());
  directory.write("dives.udc", kOldDocument);
  const std::string before = directory.describe();

  LaunchOptions options;
  options.outputPipeSize = kSmallPipe;
  RunningProgram program(directory.path(), options);
  ASSERT_TRUE(runUntilShown(program, "dives\n", " no dive profile data !\n"));
  program.closeOutputAfter(0);
  const Outcome outcome = program.finish();

  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 32) << describe(outcome);
  EXPECT_EQ(outcome.errors, kBrokenPipe);
  EXPECT_EQ(directory.describe(), before);
}

// Ctrl-C once the first profile is being written. The small output pipe,
// left unread until the interrupt is sent, holds the program within the
// first dives, so the break always comes in the middle of the conversion,
// while the program waits to write to the console.
TEST(UserBreak, CtrlCDuringALargeConversion) {
  ScratchDirectory directory;
  // About 2 MB of logbook; its whole document would be about 20 MB.
  directory.write("dives.log", bulkyLogbook(300, 3000));
  directory.write("dives.udc", kOldDocument);
  const std::string before = directory.describe();

  LaunchOptions options;
  options.outputPipeSize = kSmallPipe;
  RunningProgram program(directory.path(), options);
  ASSERT_TRUE(runUntilShown(program, "dives\n", " writing    1. dive profile . . .\n"));
  const RunningProgram::PipeWait wait = program.awaitBlockedInPipeWrite();
  ASSERT_NE(wait, RunningProgram::PipeWait::timedOut) << "the program was never seen waiting for its full output pipe";
  const std::size_t shownBeforeBreak = program.outputRead() + program.outputWaiting();
  program.interrupt();
  // Only then is the pipe read again: a write woken by the reading before
  // the signal was taken would go on and complete.
  ASSERT_TRUE(program.awaitSignalTaken(SIGINT));
  const Outcome outcome = program.finish();

  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitCode, 255) << describe(outcome);
  EXPECT_TRUE(outcome.output.ends_with("^C\n")) << describe(outcome);
  // The break ends the run at the console write it interrupted: nothing
  // comes after what was in the pipe then but the "^C". (Where the system
  // does not tell that the program waits, the break may come between writes.)
  if (wait == RunningProgram::PipeWait::blocked) {
    EXPECT_EQ(outcome.output.size(), shownBeforeBreak + std::string_view("^C\n").size()) << describe(outcome);
  }
  EXPECT_EQ(outcome.output.find("Runtime error"), std::string::npos);
  EXPECT_EQ(outcome.output.find(" writing  300. dive profile"), std::string::npos);
  EXPECT_EQ(directory.describe(), before);
}

}  // namespace
}  // namespace kolvenbrisander::fault
