#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "expected_output.hpp"
#include "logbook_builder.hpp"
#include "scratch_directory.hpp"

// Runs the real program in a directory of its own and looks at what it left
// behind. Everything the program shows or leaves is checked from outside,
// as a user or a script would see it.
namespace kolvenbrisander::fault {

using test_support::kOldDocument;
using test_support::programUnderTest;
using test_support::ScratchDirectory;

struct LaunchOptions {
  std::vector<std::string> arguments = {"-e"};
  // Another copy of the program to run instead of programUnderTest().
  std::optional<std::filesystem::path> program;
  // Runs the program as the unprivileged user nobody (uid and gid 65534),
  // or as `user` (uid and gid) when it is set.
  bool unprivileged = false;
  std::optional<uid_t> user;
  // Capacity of the standard output pipe, for tests that need it to fill.
  std::optional<int> outputPipeSize;
  // The test keeps a writing end of that pipe, for fillOutputPipe().
  bool fillableOutput = false;
  // NAME=value entries added to (or replacing those of) the test's environment.
  std::vector<std::string> environment;
  // Standard input or output from or to this path instead of a pipe.
  std::optional<std::filesystem::path> inputFrom;
  std::optional<std::filesystem::path> outputTo;
  // Resource limits (RLIMIT_...) set for the program, soft and hard.
  std::vector<std::pair<int, rlim_t>> limits;
  // The system refuses to create unnamed files (O_TMPFILE) for the program,
  // as a file system without them does.
  bool refuseUnnamedFiles = false;
  // The program runs in a mount namespace of its own without /proc, as in a
  // bare container (needs root).
  bool withoutProc = false;
  // System calls (SYS_... numbers, x86-64's: the filter leaves other
  // architectures' calls alone) that always fail with the given error number
  // for the program.
  std::vector<std::pair<long, int>> failingCalls;
};

// The uid of nobody, and of a second unprivileged user for cases that need
// two; neither needs an entry in the user database.
inline constexpr uid_t kNobody = 65534;
inline constexpr uid_t kOtherUser = 65533;

// The old document a ConversionDirectory starts with: none, or kOldDocument
// as dives.udc or as dives.uddf.
enum class OldDocument { none, udc, uddf };

// Where most fault tests run the program: a fresh scratch directory holding
// `logbook` as dives.log and the old document asked for, which a run that
// fails must leave as it was.
class ConversionDirectory : public ScratchDirectory {
 public:
  explicit ConversionDirectory(std::string_view logbook, OldDocument old = OldDocument::udc);
};

struct Outcome {
  std::optional<int> exitCode;  // empty when a signal ended the program
  int signal = 0;
  bool timedOut = false;  // killed by the test after the deadline
  std::string output;
  std::string errors;
};

// How an outcome reads in a failure message.
std::string describe(const Outcome& outcome);

// The program, started in `directory` with pipes for its standard streams.
class RunningProgram {
 public:
  static constexpr std::chrono::seconds kDeadline{20};

  RunningProgram(const std::filesystem::path& directory, const LaunchOptions& options = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The system's error number when the program could not be started at all
  // (for example because the unprivileged user may not reach it), else 0.
  int launchError() const { return launchError_; }

  // Writes to the program's standard input, as if typed.
  void type(std::string_view text);
  void endInput();

  // Reads standard output until it holds `text`; false when it ended, or
  // the deadline passed, first.
  bool awaitOutput(std::string_view text);
  // How many bytes of standard output have been read so far, and how many
  // wait in the pipe, unread.
  std::size_t outputRead() const { return outcome_.output.size(); }
  std::size_t outputWaiting() const;
  // Waits, reading nothing, until the program sleeps in a write to a full
  // pipe (its standard output, left unread), or in the wait for room to
  // write; only for a program that no longer waits for its input.
  enum class PipeWait { blocked, notTold, timedOut };
  // notTold: the system does not say where a process sleeps (no wchan, or one that stays 0).
  PipeWait awaitBlockedInPipeWrite();
  // Fills the standard output pipe to its last byte with bytes of the test's
  // own ('#'), so that not even a short write finds room, and gives up the
  // test's writing end; returns how many were written. Needs fillableOutput.
  std::size_t fillOutputPipe();
  // Reads at least `count` bytes of standard output, then closes the pipe as
  // a reader that goes away does.
  void closeOutputAfter(std::size_t count);

  void interrupt();  // Ctrl-C: SIGINT
  void sendSignal(int signal);
  // Waits, reading nothing, until the program has taken `signal` (it is no
  // longer pending), so that a system call it interrupted has returned;
  // false when the deadline passed first.
  bool awaitSignalTaken(int signal);
  pid_t pid() const { return pid_; }

  // Waits up to `patience` for the program to end, reading nothing; true
  // when it has ended (finish() then collects what it wrote).
  bool awaitExitWithoutReading(std::chrono::milliseconds patience);

  // Ends the input, reads both streams to their end and waits for the exit;
  // kills the program at the deadline.
  Outcome finish();

 private:
  // Reads what is ready on the open streams, waiting until `until` at most;
  // false when nothing is left to read.
  bool pump(std::chrono::steady_clock::time_point until);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  int outputFiller_ = -1;  // the test's writing end of standard output
  int launchError_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::optional<int> endedStatus_;  // the wait status, once seen by awaitExitWithoutReading
  Outcome outcome_;
};

// Preloads the file_operation_log library into the program: it logs file
// operations and fakes failures as the entries the test puts in
// `options.environment` ask (see there).
void preloadFileOperationLibrary(LaunchOptions& options);

// Skips the test because the system here lacks `feature`; where every test
// must run (KOLVEN_REQUIRE_ALL_TESTS set, as in CI) that is a failure instead.
void lacking(const std::string& feature);

// The smallest pipe the system makes (one page). As outputPipeSize, left
// unread, it holds a chatty conversion at the line that fills it, so that a
// test can act in the middle of the run.
inline constexpr int kSmallPipe = 4096;

// Types `typed`, ends the input and reads standard output until it holds
// `text`; fails, saying why, when the program could not be started, or
// ended or passed the deadline first.
::testing::AssertionResult runUntilShown(RunningProgram& program, std::string_view typed,
                                         std::string_view text);

// One whole run: `typed` on standard input, then its end.
Outcome runProgram(const std::filesystem::path& directory, std::string_view typed,
                   const LaunchOptions& options = {});

// True when `output` ends with the report of run-time error `number`, at any location.
bool endsWithRuntimeError(std::string_view output, int number);

// A fixture logbook and the offsets at which each of its dive records ends.
struct FixtureLogbook {
  std::string bytes;
  std::vector<std::size_t> diveEnds;
  std::size_t diveCount() const { return diveEnds.size(); }
};

FixtureLogbook buildFixture(const std::vector<test_support::Dive>& dives);

// A logbook whose conversion writes a document of many megabytes.
std::string bulkyLogbook(int dives, int samplesPerDive);

// A small logbook of one dive with a short profile.
std::string oneDiveLogbook();

}  // namespace kolvenbrisander::fault
