#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logbook_builder.hpp"

// Runs the real program in a directory of its own and looks at what it left
// behind. Everything the program shows or leaves is checked from outside,
// as a user or a script would see it.
namespace kolvenbrisander::fault {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;

  // Every entry below the directory: kind, permissions and, for files, the
  // size and a digest of the bytes. Equal descriptions mean nothing was
  // added, removed or changed.
  std::string describe() const;
  // The names directly in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

// The executable the tests run: the program built beside them.
std::filesystem::path programUnderTest();

struct LaunchOptions {
  std::vector<std::string> arguments = {"-e"};
  // Another copy of the program to run instead of programUnderTest().
  std::optional<std::filesystem::path> program;
  // Runs the program as the unprivileged user nobody (uid and gid 65534).
  bool unprivileged = false;
  // Capacity of the standard output pipe, for tests that need it to fill.
  std::optional<int> outputPipeSize;
  // NAME=value entries added to (or replacing those of) the test's environment.
  std::vector<std::string> environment;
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
  // Reads at least `count` bytes of standard output, then closes the pipe as
  // a reader that goes away does.
  void closeOutputAfter(std::size_t count);

  void interrupt();  // Ctrl-C: SIGINT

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
  int launchError_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  Outcome outcome_;
};

// One whole run: `typed` on standard input, then its end.
Outcome runProgram(const std::filesystem::path& directory, std::string_view typed,
                   const LaunchOptions& options = {});

// The report of a run-time error as the program writes it.
std::string runtimeErrorReport(int number, std::string_view location);
// True when `output` ends with the report of run-time error `number`, at any location.
bool endsWithRuntimeError(std::string_view output, int number);

// A fixture logbook and the offsets at which each of its dive records ends.
struct FixtureLogbook {
  std::string bytes;
  std::vector<std::size_t> diveEnds;
  std::size_t diveCount() const { return diveEnds.size(); }
};

FixtureLogbook buildFixture(const std::vector<testing::Dive>& dives);

// A logbook whose conversion writes a document of many megabytes.
std::string bulkyLogbook(int dives, int samplesPerDive);

}  // namespace kolvenbrisander::fault
