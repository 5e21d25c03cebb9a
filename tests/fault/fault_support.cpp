/*
 * Starts a converter program in a scratch directory, plays the user at its pipes and hands back
 * what it wrote and how it ended. LaunchOptions become a child setup and, where system calls are
 * to fail, a seccomp filter. From then on one deadline, set at construction, bounds most waits,
 * and pump gathers both output streams into outcome_ for the methods that wait. finish ends the
 * input, drains the streams, reaps the child and returns that outcome; runProgram is the whole
 * course in one call. The remaining functions build logbooks and check or describe outcomes.
 */
#include "fault_support.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace kolvenbrisander::fault {

namespace {

// Takes the error number from errno, so it has to follow the failed call before another call
// changes it.
[[noreturn]] void failed(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The -1 left behind marks the descriptor as closed. A second call then does nothing, where
// closing the old number again could hit an unrelated file that has since been given it.
void closeDescriptor(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// A seccomp filter under which openat with O_TMPFILE fails with EOPNOTSUPP,
// the answer of a file system that has no unnamed files, when
// `refuseUnnamedFiles`, and each of `failing` fails with its error number.
std::vector<sock_filter> refusalFilter(bool refuseUnnamedFiles,
                                       const std::vector<std::pair<long, int>>& failing) {
  // A filter loads 32 bits at a time. The flags are the third argument of openat, 2 * 8 = 16 bytes
  // into args, and on little-endian x86-64 their low half comes first.
  constexpr unsigned kFlagsLow = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
  // The bit of its own that O_TMPFILE adds to O_DIRECTORY.
  constexpr unsigned kUnnamedFileBit = O_TMPFILE & ~O_DIRECTORY;
  // System call numbers mean something only for one architecture, so that is checked first: a
  // match jumps over the ALLOW, and a call by another architecture's convention passes unfiltered.
  // The number loaded last stays in the accumulator for the comparisons that follow.
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const auto& [call, error] : failing) {
    // The jump offsets 0 and 1 mean: on a match go on to the error return, otherwise skip it and
    // reach the next pair with the call number still loaded.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
  }
  // This part must follow the pairs above, as it overwrites the call number with the flags. A call
  // other than openat is allowed at once; an openat with the bit set gets EOPNOTSUPP, and one
  // without it skips to the last ALLOW.
  if (refuseUnnamedFiles) {
    filter.insert(filter.end(), {
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLow),
                                    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileBit, 0, 1),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
                                });
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filter;
}

// Starts the program with /proc unmounted in a mount namespace of its own;
// only system calls, as between fork and exec.
[[noreturn]] void executeWithoutProc(char* const* argv, char* const* envp) {
  // The mounts are made private before /proc is detached, or the unmount could spread to the
  // namespace the tests run in. Exit code 125 tells a failed preparation from a failed exec, which
  // gives 127.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::umount2("/proc", MNT_DETACH) != 0) {
    ::_exit(125);
  }
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

ConversionDirectory::ConversionDirectory(std::string_view logbook, OldDocument old) {
  write("dives.log", logbook);
  switch (old) {
    case OldDocument::none: break;
    case OldDocument::udc: write("dives.udc", kOldDocument); break;
    case OldDocument::uddf: write("dives.uddf", kOldDocument); break;
  }
}

std::string describe(const Outcome& outcome) {
  std::ostringstream text;
  if (outcome.timedOut) {
    text << "killed after the deadline; ";
  }
  if (outcome.exitCode) {
    text << "exit " << *outcome.exitCode;
  } else {
    text << "ended by signal " << outcome.signal;
  }
  std::string output = outcome.output;
  // Only the end of a long output is shown: of 2500 bytes, the last 2000 after "...". Standard
  // error is given whole.
  if (output.size() > 2000) {
    output = "..." + output.substr(output.size() - 2000);
  }
  text << "\n--- standard output:\n" << output << "\n--- standard error:\n" << outcome.errors;
  return text.str();
}

// A failed pipe call throws, but a program that cannot be started is only recorded in
// launchError_, which the caller has to check.
RunningProgram::RunningProgram(const std::filesystem::path& directory, const LaunchOptions& options)
    : deadline_(std::chrono::steady_clock::now() + kDeadline) {
  // A program that is gone must show as a failed write here, not end the test.
  ::signal(SIGPIPE, SIG_IGN);

  // Close-on-exec keeps the program from inheriting the test's ends. If it held the write end of
  // its own input, it would never see that input end.
  std::array<int, 2> input{}, output{}, errors{};
  for (auto* ends : {&input, &output, &errors}) {
    if (::pipe2(ends->data(), O_CLOEXEC) != 0) {
      failed("pipe2");
    }
  }
  if (options.outputPipeSize && ::fcntl(output[1], F_SETPIPE_SZ, *options.outputPipeSize) < 0) {
    failed("F_SETPIPE_SZ");
  }
  // A second write end, kept for fillOutputPipe. While it is open, output_ cannot reach end of
  // file, even after the program has ended.
  if (options.fillableOutput && (outputFiller_ = ::fcntl(output[1], F_DUPFD_CLOEXEC, 0)) < 0) {
    failed("F_DUPFD_CLOEXEC");
  }

  std::vector<sock_filter> filter = refusalFilter(options.refuseUnnamedFiles, options.failingCalls);
  // This points into the filter's storage, so the vector must stay alive and unchanged until
  // startChild has returned.
  const sock_fprog refusal{static_cast<unsigned short>(filter.size()), filter.data()};

  test_support::ChildSetup setup;
  setup.program = options.program.value_or(programUnderTest());
  setup.arguments = options.arguments;
  setup.directory = directory;
  setup.environment = options.environment;
  setup.input = input[0];
  setup.output = output[1];
  setup.errors = errors[1];
  setup.inputFrom = options.inputFrom;
  setup.outputTo = options.outputTo;
  setup.limits = options.limits;
  // An explicitly given user takes precedence over the unprivileged option.
  if (options.user) {
    setup.user = options.user;
  } else if (options.unprivileged) {
    setup.user = kNobody;
  }
  if (options.withoutProc) {
    setup.execute = executeWithoutProc;
  }
  setup.seccompFilter =
      options.refuseUnnamedFiles || !options.failingCalls.empty() ? &refusal : nullptr;
  // The program's three ends are closed here as soon as it is started: with output[1] still open
  // in this process, reading output[0] would never meet end of file.
  const test_support::StartedChild child = test_support::startChild(setup);

  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  input_ = input[1];
  output_ = output[0];
  errors_ = errors[0];
  pid_ = child.pid;
  launchError_ = child.launchError;
  // With the descriptors at -1, type writes nothing and pump returns false at once, so later calls
  // do not wait for a program that never ran.
  if (launchError_ != 0) {
    closeDescriptor(input_);
    closeDescriptor(output_);
    closeDescriptor(errors_);
    return;
  }
  ::fcntl(output_, F_SETFL, O_NONBLOCK);
  ::fcntl(errors_, F_SETFL, O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  closeDescriptor(outputFiller_);
  closeDescriptor(input_);
  closeDescriptor(output_);
  closeDescriptor(errors_);
  // Once endedStatus_ is set or finish has put pid_ to -1, the child is already reaped and its
  // number may belong to another process. Otherwise it is killed, and waited for so that no zombie
  // stays.
  if (pid_ > 0 && !endedStatus_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// A write may take only part of the text, so the rest is offered again. The input end blocks: text
// beyond the pipe's room waits here until the program reads, and no output is collected meanwhile.
void RunningProgram::type(std::string_view text) {
  while (!text.empty() && input_ >= 0) {
    const ssize_t written = ::write(input_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // the program is gone or no longer reads; its outcome will tell
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void RunningProgram::endInput() { closeDescriptor(input_); }

// Waits once, until `until` at the latest, and reads at most one buffer from each stream that is
// ready. False means that both streams are closed; true may also follow a timeout or an
// interrupted poll, so callers that loop check the deadline themselves.
bool RunningProgram::pump(std::chrono::steady_clock::time_point until) {
  std::array<pollfd, 2> streams{};
  std::array<std::pair<int*, std::string*>, 2> targets = {std::pair{&output_, &outcome_.output},
                                                          std::pair{&errors_, &outcome_.errors}};
  nfds_t count = 0;
  // Maps a poll slot back to its target, since closed streams get no slot: with output_ closed,
  // errors_ is in slot 0 and which[0] is 1.
  std::array<std::size_t, 2> which{};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (*targets[i].first >= 0) {
      streams[count] = {*targets[i].first, POLLIN, 0};
      which[count] = i;
      ++count;
    }
  }
  if (count == 0) {
    return false;
  }
  // May be negative once `until` has passed. It is raised to 0 below, because poll takes a
  // negative timeout as waiting for ever.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  const int ready =
      ::poll(streams.data(), count, static_cast<int>(std::max<std::int64_t>(0, left.count())));
  if (ready < 0 && errno != EINTR) {
    failed("poll");
  }
  for (nfds_t i = 0; i < count && ready > 0; ++i) {
    // Any event leads to a read, not just POLLIN: a hang-up without data shows as a read of 0
    // bytes, which closes the stream.
    if (streams[i].revents == 0) {
      continue;
    }
    auto& [fd, text] = targets[which[i]];
    std::array<char, 65536> buffer{};
    const ssize_t got = ::read(*fd, buffer.data(), buffer.size());
    if (got > 0) {
      text->append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      closeDescriptor(*fd);
    }
  }
  return true;
}

// Searches everything collected so far, so text shown before the call counts, as does text split
// between two reads. output_ is checked apart from pump, which goes on returning true while only
// standard error is open.
bool RunningProgram::awaitOutput(std::string_view text) {
  while (outcome_.output.find(text) == std::string::npos) {
    if (output_ < 0 || std::chrono::steady_clock::now() >= deadline_ || !pump(deadline_)) {
      return false;
    }
  }
  return true;
}

::testing::AssertionResult runUntilShown(RunningProgram& program, std::string_view typed,
                                         std::string_view text) {
  if (program.launchError() != 0) {
    return ::testing::AssertionFailure() << "not started: " << std::strerror(program.launchError());
  }
  program.type(typed);
  // The input ends before the wait, so the program has to reach the text on what was typed alone.
  program.endInput();
  if (!program.awaitOutput(text)) {
    return ::testing::AssertionFailure() << "ended or timed out before showing \"" << text << "\"";
  }
  return ::testing::AssertionSuccess();
}

// Returns the number of bytes it took to fill the pipe. It needs the fillableOutput option and
// works once, since it closes the extra write end; without that end it returns 0. The filler bytes
// come out of the pipe ahead of anything the program writes later.
std::size_t RunningProgram::fillOutputPipe() {
  std::size_t filled = 0;
  // One byte at a time, so that the last page of the pipe is filled too;
  // each write one that never waits (O_NONBLOCK would be the program's too,
  // as the two ends share their open file).
  char filler = '#';
  iovec piece{&filler, 1};
  // Offset -1 means the current position, as a pipe cannot be written at an offset. With
  // RWF_NOWAIT a full pipe makes the call fail instead of sleep, which ends the loop.
  while (outputFiller_ >= 0 && ::pwritev2(outputFiller_, &piece, 1, -1, RWF_NOWAIT) == 1) {
    ++filled;
  }
  closeDescriptor(outputFiller_);
  return filled;
}

// At least `count` bytes are collected unless the stream ends or the deadline passes first; there
// may be more, as pump reads whatever is there up to its buffer size. With the read end closed,
// the program's next write to the pipe cannot succeed.
void RunningProgram::closeOutputAfter(std::size_t count) {
  while (outcome_.output.size() < count && output_ >= 0 &&
         std::chrono::steady_clock::now() < deadline_) {
    pump(deadline_);
  }
  closeDescriptor(output_);
}

// Counts the bytes in the pipe without taking them out. What pump has already moved to outcome_ is
// not included.
std::size_t RunningProgram::outputWaiting() const {
  int waiting = 0;
  if (output_ < 0 || ::ioctl(output_, FIONREAD, &waiting) != 0) {
    ADD_FAILURE() << "cannot tell what waits in the output pipe: " << std::strerror(errno);
    return 0;
  }
  return static_cast<std::size_t>(waiting);
}

// Does not read the pipes while it waits, as that would make room and wake the program.
RunningProgram::PipeWait RunningProgram::awaitBlockedInPipeWrite() {
  const std::string wchan = "/proc/" + std::to_string(pid_) + "/wchan";
  // A process that is not asleep shows 0; a system that hides where
  // processes sleep shows nothing else. A program held by a full pipe sleeps
  // within milliseconds, so 0 alone for this long means it is not told.
  const auto toldBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool anyTold = false;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline_) {
    std::ifstream file(wchan);
    std::string function;
    if (!(file >> function)) {
      return PipeWait::notTold;
    }
    // The kernel function a process sleeps in: pipe_write, or anon_pipe_write on newer kernels;
    // or the wait for room before the write (do_sys_poll, poll_schedule_timeout): the
    // program is past reading its input by then.
    if (function.find("pipe_write") != std::string::npos ||
        function.find("poll") != std::string::npos) {
      return PipeWait::blocked;
    }
    // After one real function name the system is known to tell, and a later 0 only means the
    // program is running. The two-second limit then no longer applies, only the deadline.
    anyTold = anyTold || function != "0";
    if (!anyTold && std::chrono::steady_clock::now() >= toldBy) {
      return PipeWait::notTold;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return PipeWait::timedOut;
}

void RunningProgram::interrupt() { sendSignal(SIGINT); }

// Taken means no longer pending; a handler may still be running. A signal that was never sent
// counts as taken at once, so send it first.
bool RunningProgram::awaitSignalTaken(int signal) {
  const std::string status = "/proc/" + std::to_string(pid_) + "/status";
  // Signal n has bit n - 1 in the masks: SIGINT, 2, shows as hexadecimal 2.
  const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline_) {
    std::ifstream file(status);
    bool pending = false;
    bool seen = false;
    for (std::string line; std::getline(file, line);) {
      // SigPnd: pending for the thread, ShdPnd: for the process; hexadecimal masks.
      if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
        seen = true;
        pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
      }
    }
    if (!seen || !pending) {
      return true;  // taken, or the program has already ended
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void RunningProgram::sendSignal(int signal) {
  if (pid_ > 0) {
    ::kill(pid_, signal);
  }
}

// Leaves the streams unread, so a program held by a full pipe stays held. The status is kept in
// endedStatus_ because a child can be waited for only once; finish and the destructor rely on it.
bool RunningProgram::awaitExitWithoutReading(std::chrono::milliseconds patience) {
  if (pid_ > 0 && !endedStatus_) {
    endedStatus_ = test_support::waitForChild(pid_, std::chrono::steady_clock::now() + patience);
  }
  return endedStatus_.has_value();
}

// The extra write end is closed first, or the output would not end before the deadline. Draining
// comes before waiting for the child, which might otherwise be stuck writing to a full pipe.
Outcome RunningProgram::finish() {
  closeDescriptor(outputFiller_);
  endInput();
  while (std::chrono::steady_clock::now() < deadline_ && pump(deadline_)) {
  }
  if (pid_ > 0) {
    int status = 0;
    if (const std::optional<int> ended =
            endedStatus_ ? endedStatus_ : test_support::waitForChild(pid_, deadline_)) {
      status = *ended;
    } else {
      outcome_.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    // Keeps the destructor and sendSignal away from a number the system may give to another
    // process, and lets a second call return the same outcome.
    pid_ = -1;
    if (WIFEXITED(status)) {
      outcome_.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      outcome_.signal = WTERMSIG(status);
    }
  }
  closeDescriptor(output_);
  closeDescriptor(errors_);
  return outcome_;
}

Outcome runProgram(const std::filesystem::path& directory, std::string_view typed,
                   const LaunchOptions& options) {
  RunningProgram program(directory, options);
  if (program.launchError() != 0) {
    throw std::system_error(
        program.launchError(), std::generic_category(),
        "cannot start " + options.program.value_or(programUnderTest()).string());
  }
  program.type(typed);
  return program.finish();
}

void preloadFileOperationLibrary(LaunchOptions& options) {
  // Options already in the test's environment go first, joined by a colon, as in
  // "detect_leaks=0:verify_asan_link_order=0", so that setting the variable for the program does
  // not drop them.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  options.environment.insert(options.environment.end(),
                             {
                                 std::string("LD_PRELOAD=") + KOLVEN_FILE_OPERATION_LOG_LIBRARY,
                                 // The sanitizer runtime of a sanitized build would refuse to come
                                 // second after the preloaded library.
                                 std::string("ASAN_OPTIONS=") +
                                     (sanitizerOptions ? std::string(sanitizerOptions) + ":" : "") +
                                     "verify_asan_link_order=0",
                             });
}

// GTEST_SKIP returns from this function only, so the calling test has to return by itself. The
// variable counts as soon as it is set, whatever its value.
void lacking(const std::string& feature) {
  if (std::getenv("KOLVEN_REQUIRE_ALL_TESTS") != nullptr) {
    ADD_FAILURE() << "every test must run here, but this system lacks " << feature;
  } else {
    GTEST_SKIP() << "this system lacks " << feature;
  }
}

bool endsWithRuntimeError(std::string_view output, int number) {
  // The report at location 0, its eight digits then taken as any upper-case hexadecimal.
  std::string expected = test_support::expectedRuntimeError(number, 0);
  // The nine characters of the location become a pattern in which H stands for one digit:
  // "1A2F:00B4" fits, "1a2f:00b4" does not. The rest of the report must contain no H, as that
  // would match as a digit too.
  const std::size_t location = expected.rfind("0000:0000");
  expected.replace(location, 9, "HHHH:HHHH");
  // Without this, the subtraction below would wrap round for an output shorter than the report.
  if (output.size() < expected.size()) {
    return false;
  }
  const std::string_view tail = output.substr(output.size() - expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool matches = expected[i] == 'H' ? std::isxdigit(static_cast<unsigned char>(tail[i])) &&
                                                  !std::islower(static_cast<unsigned char>(tail[i]))
                                            : tail[i] == expected[i];
    if (!matches) {
      return false;
    }
  }
  return true;
}

FixtureLogbook buildFixture(const std::vector<test_support::Dive>& dives) {
  FixtureLogbook fixture;
  test_support::LogbookBuilder builder;
  for (const test_support::Dive& dive : dives) {
    builder.add(dive);
  }
  // The ends keep the order of the dives, which lets a test find the dive of an offset by walking
  // them. Each is the first offset past its dive: a cut at diveEnds[0] belongs to dive 2.
  for (const test_support::DiveOffsets& dive : builder.offsets()) {
    fixture.diveEnds.push_back(dive.end);
  }
  fixture.bytes = builder.build();
  return fixture;
}

std::string oneDiveLogbook() {
  test_support::Dive dive;
  dive.samples = test_support::plausibleProfile(20, 12.0, 7);
  return test_support::LogbookBuilder().add(dive).build();
}

// Places count from 1 and the profile argument from 0: three dives are Wall 1 to Wall 3, with 0 to
// 2 passed to plausibleProfile.
std::string bulkyLogbook(int dives, int samplesPerDive) {
  test_support::LogbookBuilder builder;
  for (int i = 0; i < dives; ++i) {
    test_support::Dive dive;
    dive.place = "Wall " + std::to_string(i + 1);
    dive.samples = test_support::plausibleProfile(samplesPerDive, 35.0, static_cast<unsigned>(i));
    builder.add(dive);
  }
  return builder.build();
}

}  // namespace kolvenbrisander::fault
