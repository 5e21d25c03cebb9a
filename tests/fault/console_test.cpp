// The name piped in as a line of either kind; the console going away and
// Ctrl-C during a conversion: the program ends at once with the right code
// and leaves no file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {
namespace {

constexpr std::string_view kBrokenPipe =
    "kolvenbrisander: cannot write to the console: Broken pipe\n";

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
    ConversionDirectory directory(logbook, OldDocument::none);
    const Outcome outcome = runProgram(directory.path(), typed);
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_NE(outcome.output.find(" Logbook filename : dives\n In this file 1 dives are stored.\n"),
              std::string::npos)
        << describe(outcome);
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
  }
}

// Control bytes, escape sequences and the characters a terminal draws as
// nothing or that turn the line around reach the line on standard error
// visibly, never raw: a name that only looks like dives on the terminal says
// so, and none can move the cursor, clear the screen or reorder the words
// after it. Standard output shows the name as it came, as a terminal's echo
// would.
TEST(PipedName, ItsControlBytesAndInvisibleCharactersShowVisiblyOnStandardError) {
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {std::string("dives\0", 6), "dives\\0"},
      {"di\rves", "di\\rves"},
      {"\x1b[2J\x1b[Hdives", "\\x1b[2J\\x1b[Hdives"},
      {"dives\xC2\x9B"
       "2J",
       "dives\\xc2\\x9b"
       "2J"},
      // Zero-width space, byte order mark, soft hyphen.
      {"di\xE2\x80\x8Bves\xEF\xBB\xBF\xC2\xAD", "di\\u{200B}ves\\u{FEFF}\\u{00AD}"},
      // Right-to-left override, the isolates, line and paragraph separators.
      {"dives\xE2\x80\xAEgol", "dives\\u{202E}gol"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"
       "dives\xE2\x80\xA8\xE2\x80\xA9",
       "\\u{2066}\\u{2067}\\u{2068}\\u{2069}dives\\u{2028}\\u{2029}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    ConversionDirectory directory(test_support::LogbookBuilder().build(), OldDocument::none);
    const Outcome outcome = runProgram(directory.path(), c.typed + "\n");
    EXPECT_EQ(outcome.exitCode, ENOENT) << describe(outcome);
    EXPECT_EQ(outcome.errors,
              "kolvenbrisander: cannot open \"" + c.shown + ".log\": No such file or directory\n");
    EXPECT_NE(outcome.output.find(" Logbook filename : " + c.typed + "\n"), std::string::npos)
        << describe(outcome);
    EXPECT_EQ(directory.names(), std::vector<std::string>{"dives.log"});
  }
}

// The name is read up to 4096 bytes, in blocks; a longer line ends the run
// at once, as a logbook that cannot be opened, with ENAMETOOLONG, reading
// no further: endless input cannot hold the program.
struct LongName {
  const char* name;
  std::string typed;
  bool endlessInput;  // standard input is /dev/zero instead
  int exitCode;
};

// 4096 bytes that name dives in the working directory.
const std::string kLongestName = [] {
  std::string name;
  for (int i = 0; i < 2045; ++i) {
    name += "./";
  }
  return name + "/dives";
}();

const LongName kLongNames[] = {
    {.name = "TheLongestNameIsReadInBlocks",
     .typed = kLongestName + "\n",
     .endlessInput = false,
     .exitCode = 0},
    {.name = "TheLongestNameIsReadAlsoWithACarriageReturn",
     .typed = kLongestName + "\r\n",
     .endlessInput = false,
     .exitCode = 0},
    {.name = "OneByteMoreEndsTheRunAtOnce",
     .typed = std::string(4097, 'x'),
     .endlessInput = false,
     .exitCode = ENAMETOOLONG},
    {.name = "EndlessInputEndsTheRunAtOnce",
     .typed = "",
     .endlessInput = true,
     .exitCode = ENAMETOOLONG},
};

void PrintTo(const LongName& value, std::ostream* out) { *out << value.name; }

class LongNames : public ::testing::TestWithParam<LongName> {};

// The read calls the process has made so far.
long readCalls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string field; io >> field;) {
    long value = 0;
    io >> value;
    if (field == "syscr:") {
      return value;
    }
  }
  return -1;
}

TEST_P(LongNames, AreReadUpTo4096Bytes) {
  const LongName& case_ = GetParam();
  ConversionDirectory directory(bulkyLogbook(30, 3000));
  const std::string before = directory.describe();

  LaunchOptions options;
  options.outputPipeSize = kSmallPipe;  // holds a conversion mid-run
  if (case_.endlessInput) {
    options.inputFrom = "/dev/zero";
  }
  RunningProgram program(directory.path(), options);
  ASSERT_EQ(program.launchError(), 0);
  // The input is left open: the program must not wait for more.
  program.type(case_.typed);
  if (case_.exitCode == 0) {
    ASSERT_TRUE(program.awaitOutput(" writing    1. dive profile . . .\n"));
    // Byte by byte, the name alone would take 4096 reads.
    EXPECT_LT(readCalls(program.pid()), 200) << "the name was not read in blocks";
    const Outcome outcome = program.finish();
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_NE(
        outcome.output.find(" Logbook filename : " + kLongestName + "\n In this file 30 dives"),
        std::string::npos)
        << describe(outcome);
    EXPECT_NE(directory.read("dives.udc"), kOldDocument);
    return;
  }
  const bool ended = program.awaitExitWithoutReading(std::chrono::seconds(10));
  const Outcome outcome = program.finish();
  EXPECT_TRUE(ended) << "the program went on reading";
  EXPECT_EQ(outcome.exitCode, ENAMETOOLONG) << describe(outcome);
  EXPECT_TRUE(outcome.output.ends_with(
      " Logbook filename : \n\n File doesn't exist ! Please check filename !\n\n"))
      << describe(outcome);
  EXPECT_EQ(outcome.errors,
            "kolvenbrisander: the name typed is longer than 4096 bytes: File name too long\n");
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(PipedName, LongNames, ::testing::ValuesIn(kLongNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Like `kolvenbrisander -e | head -c 1`: the reader takes one byte and goes.
TEST(ClosedOutput, BeforeTheNameIsEchoed) {
  ConversionDirectory directory(chattyLogbook());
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
  ConversionDirectory directory(chattyLogbook());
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

// A break while a console write waits for a full pipe, which nobody reads
// any more: the run ends at once, the break's text is not written (it would
// wait too), the document in progress is dropped. Also when the pipe is
// read again after the break: nothing comes after what was in it then.
struct BlockedWrite {
  const char* name;
  int signal;
  bool readAgain;   // the pipe is read once the signal has been taken
  int laterSignal;  // sent once the first has been taken, 0 for none
};

const BlockedWrite kBlockedWrites[] = {
    {.name = "CtrlCEndsTheRunAtOnce", .signal = SIGINT, .readAgain = false, .laterSignal = 0},
    {.name = "CtrlCEndsTheRunAtOnceAlsoWhenThePipeIsReadAgain",
     .signal = SIGINT,
     .readAgain = true,
     .laterSignal = 0},
    {.name = "CtrlCEndsTheRunAtOnceAndASigtermAfterItIsNotIgnored",
     .signal = SIGINT,
     .readAgain = false,
     .laterSignal = SIGTERM},
    {.name = "SigtermEndsTheRunAtOnce", .signal = SIGTERM, .readAgain = false, .laterSignal = 0},
};

void PrintTo(const BlockedWrite& value, std::ostream* out) { *out << value.name; }

class FullConsole : public ::testing::TestWithParam<BlockedWrite> {};

TEST_P(FullConsole, BreakWhileAWriteWaits) {
  const BlockedWrite& case_ = GetParam();
  // About 2 MB of logbook; its whole document would be about 20 MB.
  ConversionDirectory directory(bulkyLogbook(300, 3000));
  const std::string before = directory.describe();

  LaunchOptions options;
  options.outputPipeSize = kSmallPipe;
  options.fillableOutput = true;
  RunningProgram program(directory.path(), options);
  ASSERT_TRUE(runUntilShown(program, "dives\n", " writing    1. dive profile . . .\n"));
  const RunningProgram::PipeWait wait = program.awaitBlockedInPipeWrite();
  ASSERT_NE(wait, RunningProgram::PipeWait::timedOut)
      << "the program was never seen waiting for its full output pipe";
  // Full to its last byte: not even the "^C" finds room.
  program.fillOutputPipe();
  const std::size_t shownBeforeBreak = program.outputRead() + program.outputWaiting();
  program.sendSignal(case_.signal);
  // Only then is the pipe read again, if at all: a write woken by the
  // reading before the signal was taken would go on and complete.
  ASSERT_TRUE(program.awaitSignalTaken(case_.signal));
  if (case_.laterSignal != 0 && !program.awaitExitWithoutReading(std::chrono::milliseconds(200))) {
    program.sendSignal(case_.laterSignal);
  }
  const bool endedUnread =
      case_.readAgain || program.awaitExitWithoutReading(std::chrono::seconds(5));
  const Outcome outcome = program.finish();

  EXPECT_TRUE(endedUnread) << "the program still waited for its full pipe after the break";
  EXPECT_FALSE(outcome.timedOut);
  if (case_.signal == SIGINT) {
    EXPECT_EQ(outcome.exitCode, 255) << describe(outcome);
  } else {
    EXPECT_EQ(outcome.signal, case_.signal) << describe(outcome);
  }
  // The break ends the run at the console write it interrupted: nothing
  // comes after what was in the pipe then, but the "^C" where the pipe was
  // read again in time to take it. (Where the system does not tell that the
  // program waits, the break may come between writes.)
  const bool acknowledged = outcome.output.ends_with("^C\n");
  EXPECT_TRUE(case_.readAgain || !acknowledged) << "the break's text was written to a full pipe";
  if (wait == RunningProgram::PipeWait::blocked) {
    EXPECT_EQ(outcome.output.size(), shownBeforeBreak + (acknowledged ? 3 : 0))
        << describe(outcome);
  }
  EXPECT_EQ(outcome.output.find("Runtime error"), std::string::npos);
  EXPECT_EQ(outcome.output.find(" writing  300. dive profile"), std::string::npos);
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(UserBreak, FullConsole, ::testing::ValuesIn(kBlockedWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Console failures are told as console failures; the numbers stay.

TEST(Console, FailuresSayWhetherReadingOrWritingFailed) {
  ConversionDirectory directory(oneDiveLogbook());
  const std::string before = directory.describe();

  LaunchOptions readDirectory;
  readDirectory.inputFrom = directory.path();
  const Outcome fromDirectory = runProgram(directory.path(), "", readDirectory);
  EXPECT_EQ(fromDirectory.exitCode, EISDIR) << describe(fromDirectory);
  EXPECT_EQ(fromDirectory.errors,
            "kolvenbrisander: cannot read from the console: Is a directory\n");

  LaunchOptions writeFull;
  writeFull.outputTo = "/dev/full";
  const Outcome toFull = runProgram(directory.path(), "dives\n", writeFull);
  EXPECT_EQ(toFull.exitCode, 101) << describe(toFull);
  EXPECT_EQ(toFull.errors,
            "kolvenbrisander: cannot write to the console: No space left on device\n");

  EXPECT_EQ(directory.describe(), before);
}

}  // namespace
}  // namespace kolvenbrisander::fault
