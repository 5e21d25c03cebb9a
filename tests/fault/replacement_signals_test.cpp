// Replacing the document when the run is cut off: termination signals while
// converting and at the prompt, SIGKILL, a file size limit, Ctrl-C during
// the final fsync and every address space limit. The old document stays as
// it was unless the run succeeds, and no temporary file is left behind.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fault_support.hpp"
#include "replacement_support.hpp"

namespace kolvenbrisander::fault {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Signals.

class TerminationSignals : public ::testing::TestWithParam<int> {};

// While converting: the same clean end as Ctrl-C, but by the signal itself,
// without "^C", so that the caller sees 128 + n.
// Also with a named temporary file, which the run itself must remove.
TEST_P(TerminationSignals, WhileConvertingEndTheRunCleanlyThenTheProcessBySignal) {
  const int signal = GetParam();
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    ConversionDirectory directory(bulkyLogbook(300, 3000));
    const std::string before = directory.describe();

    LaunchOptions options;
    options.outputPipeSize = kSmallPipe;  // held mid-run until the signal is sent
    options.refuseUnnamedFiles = !unnamed;
    RunningProgram program(directory.path(), options);
    ASSERT_TRUE(runUntilShown(program, "dives\n", " writing    1. dive profile . . .\n"));
    program.sendSignal(signal);
    const Outcome outcome = program.finish();

    EXPECT_FALSE(outcome.timedOut);
    EXPECT_FALSE(outcome.exitCode) << describe(outcome);
    EXPECT_EQ(outcome.signal, signal) << describe(outcome);
    EXPECT_EQ(outcome.output.find("^C"), std::string::npos);
    EXPECT_EQ(outcome.output.find("Runtime error"), std::string::npos);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(directory.describe(), before);
  }
}

// At the prompt the program sleeps in a read; the signal must end it there.
TEST_P(TerminationSignals, AtThePromptEndTheProcessBySignal) {
  const int signal = GetParam();
  ConversionDirectory directory(oneDiveLogbook());
  const std::string before = directory.describe();

  RunningProgram program(directory.path());
  ASSERT_EQ(program.launchError(), 0);
  ASSERT_TRUE(program.awaitOutput(" Logbook filename : "));
  program.type("div");
  program.sendSignal(signal);
  const Outcome outcome = program.finish();

  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.signal, signal) << describe(outcome);
  EXPECT_TRUE(outcome.output.ends_with(" Logbook filename : ")) << describe(outcome);
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignals, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Where unnamed temporary files exist, a process killed outright while
// converting leaves nothing behind.
TEST(Signals, SigkillWhileConvertingLeavesNoTemporaryFile) {
  ConversionDirectory directory(bulkyLogbook(300, 3000));
  const std::string before = directory.describe();

  LaunchOptions options;
  options.outputPipeSize = kSmallPipe;
  RunningProgram program(directory.path(), options);
  ASSERT_TRUE(runUntilShown(program, "dives\n", " writing    2. dive profile . . .\n"));
  program.sendSignal(SIGKILL);
  const Outcome outcome = program.finish();

  EXPECT_EQ(outcome.signal, SIGKILL) << describe(outcome);
  EXPECT_EQ(directory.describe(), before);
}

// `ulimit -f`: the write fails with EFBIG instead of the signal killing the
// program with the temporary file in place.
TEST(Signals, AFileSizeLimitEndsWithEFBIGAndChangesNothing) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    ConversionDirectory directory(bulkyLogbook(20, 3000));
    const std::string before = directory.describe();

    LaunchOptions options;
    options.limits = {{RLIMIT_FSIZE, 64 * 1024}};
    options.refuseUnnamedFiles = !unnamed;
    const Outcome outcome = runProgram(directory.path(), "dives\n", options);

    EXPECT_EQ(outcome.exitCode, EFBIG) << describe(outcome);
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, EFBIG)) << describe(outcome);
    EXPECT_EQ(outcome.errors, "kolvenbrisander: cannot write \"dives.udc\": File too large\n");
    EXPECT_EQ(directory.describe(), before);
  }
}

// The system call the process is in, and the file of its first argument,
// read from /proc.
struct SystemCall {
  long number = -1;
  std::string firstFile;
};

SystemCall currentCall(pid_t pid) {
  SystemCall call;
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  std::string argument;
  if (!(in >> number >> argument) || number == "running") {
    return call;
  }
  call.number = std::stol(number);
  const std::string fd = std::to_string(std::stoul(argument, nullptr, 16));
  std::error_code ignored;
  call.firstFile = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + fd, ignored).string();
  return call;
}

// Ctrl-C while the finished document is made durable, before the rename:
// the document is abandoned and the old one stays.
TEST(Signals, CtrlCDuringTheFinalFsyncAbandonsTheDocument) {
  constexpr int kAttempts = 5;
  bool caught = false;
  for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
    ConversionDirectory directory(bulkyLogbook(300, 3000));
    const std::string before = directory.describe();

    RunningProgram program(directory.path());
    ASSERT_EQ(program.launchError(), 0);
    program.type("dives\n");
    program.endInput();
    // The document's fsync, not the directory's after the rename: its file
    // is the unnamed temporary file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const SystemCall call = currentCall(program.pid());
      if (call.number == SYS_fsync && call.firstFile.ends_with(" (deleted)")) {
        program.interrupt();
        caught = true;
        break;
      }
      if (fs::exists(directory / "dives.udc") && directory.read("dives.udc") != kOldDocument) {
        break;  // finished before the fsync was seen
      }
    }
    const Outcome outcome = program.finish();
    if (!caught) {
      continue;
    }
    EXPECT_EQ(outcome.exitCode, 255) << describe(outcome);
    EXPECT_TRUE(outcome.output.ends_with("^C\n")) << describe(outcome);
    EXPECT_EQ(directory.describe(), before);
  }
  if (!caught) {
    GTEST_SKIP() << "the document's fsync was never seen in " << kAttempts << " runs";
  }
}

// ---------------------------------------------------------------------------
// Memory.

// `ulimit -v` at every size from too small to start to large enough: each
// run either cannot start, ends with ENOMEM through the error stop, or
// converts; it never aborts and never leaves or damages a file.
TEST(Memory, EveryAddressSpaceLimitEndsCleanly) {
#if KOLVEN_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space, so a program built with "
                  "them cannot run under an address-space limit; a plain build runs this test";
#endif
  ConversionDirectory directory(bulkyLogbook(20, 2000));
  const std::string before = directory.describe();
  int outOfMemory = 0;
  int converted = 0;
  for (rlim_t kib = 3000; kib <= 12000; kib += 250) {
    SCOPED_TRACE("address space limit " + std::to_string(kib) + " KiB");
    LaunchOptions options;
    options.limits = {{RLIMIT_AS, kib * 1024}};
    RunningProgram program(directory.path(), options);
    if (program.launchError() != 0) {
      continue;  // the system could not even start it
    }
    program.type("dives\n");
    const Outcome outcome = program.finish();
    ASSERT_TRUE(outcome.exitCode) << describe(outcome);
    if (*outcome.exitCode == 127 && outcome.output.empty()) {
      EXPECT_EQ(directory.describe(), before);  // the loader gave up
    } else if (*outcome.exitCode == 0) {
      ++converted;
      EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
      EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
      directory.write("dives.udc", kOldDocument);
    } else {
      ++outOfMemory;
      EXPECT_EQ(*outcome.exitCode, ENOMEM) << describe(outcome);
      EXPECT_TRUE(endsWithRuntimeError(outcome.output, ENOMEM)) << describe(outcome);
      EXPECT_EQ(outcome.errors, "kolvenbrisander: out of memory\n");
      EXPECT_EQ(directory.describe(), before);
    }
  }
  EXPECT_GT(outOfMemory, 0) << "no limit made the program run out of memory";
  EXPECT_GT(converted, 0) << "no limit let the program convert";
}

}  // namespace
}  // namespace kolvenbrisander::fault
