// Replacing the document when someone works against it: links planted in
// shared directories, block devices, signals, resource limits, other users'
// files and names at the system's limit. Whatever happens, the old document
// and every other file stay as they were unless the run succeeds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {
namespace {

namespace fs = std::filesystem;

const std::string kPrivateNotes = "root's private notes\n";
constexpr std::string_view kDocumentStart = "<profile udcf=\"1\">\r\n";
constexpr std::string_view kDocumentEnd = "</repgroup>\r\n</profile>\r\n";

bool runningAsRoot() { return ::geteuid() == 0; }

void setMode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

void setOwner(const fs::path& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path << ": " << std::strerror(errno);
}

void makeLink(const fs::path& link, const std::string& target, std::optional<uid_t> owner = {}) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link << ": " << std::strerror(errno);
  if (owner) {
    setOwner(link, *owner);
  }
}

struct stat statOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
  return info;
}

bool isCompleteDocument(const std::string& text) {
  return text.starts_with(kDocumentStart) && text.ends_with(kDocumentEnd);
}

// A copy of the program where every user may start it: the build tree may
// lie where an unprivileged user cannot reach.
class ProgramForAnyone {
 public:
  ProgramForAnyone() {
    ::chmod(home_.path().c_str(), 0755);
    fs::copy_file(programUnderTest(), path());
  }
  fs::path path() const { return home_ / "kolvenbrisander"; }

 private:
  ScratchDirectory home_;
};

// ---------------------------------------------------------------------------
// Links planted in a shared directory.

// Where another user's link may stand on the way to a file of the caller's:
// as the document, behind the caller's own link, as a directory on the way of
// such a link, as the logbook, as a directory of both paths, or as the
// logbook one directory deeper, in a world-writable directory `pub` of the
// link's owner inside the shared one.
enum class Planted {
  document,
  behindTheCallersLink,
  onTheWayOfTheCallersLink,
  logbook,
  directory,
  logbookInAnOpenDirectory
};

// Who owns what in a shared directory, and whether the link there is
// followed.
struct PlantedLink {
  const char* name;
  uid_t caller;          // who runs the program
  uid_t directoryOwner;  // owner of the shared directory
  mode_t directoryMode;
  uid_t linkOwner;  // owner of the planted link
  Planted where;
  bool followed;
};

constexpr uid_t kRoot = 0;

const PlantedLink kPlantedLinks[] = {
    {"AnotherUsersLinkIsRefused", kRoot, kRoot, 01777, kNobody, Planted::document, false},
    {"AnotherUsersLinkIsRefusedForAnUnprivilegedCaller", kOtherUser, kRoot, 01777, kNobody,
     Planted::document, false},
    {"ALinkReachedThroughTheCallersOwnIsRefused", kRoot, kRoot, 01777, kNobody,
     Planted::behindTheCallersLink, false},
    {"TheCallersOwnLinkIsFollowed", kRoot, kRoot, 01777, kRoot, Planted::document, true},
    {"TheCallersOwnLinkIsFollowedForAnUnprivilegedCaller", kOtherUser, kRoot, 01777, kOtherUser,
     Planted::document, true},
    {"RootsLinkIsFollowedForAnUnprivilegedCaller", kOtherUser, kRoot, 0777, kRoot,
     Planted::document, true},
    {"TheDirectoryOwnersLinkIsRefused", kRoot, kNobody, 01777, kNobody, Planted::document, false},
    {"WithoutTheStickyBitAnotherUsersLinkIsRefused", kRoot, kRoot, 0777, kNobody, Planted::document,
     false},
    {"WithoutTheStickyBitAnotherUsersLinkIsRefusedForAnUnprivilegedCaller", kOtherUser, kRoot, 0777,
     kNobody, Planted::document, false},
    {"InADirectoryOthersMayNotWriteAnotherUsersLinkIsFollowed", kOtherUser, kOtherUser, 0755,
     kNobody, Planted::document, true},
    {"InADirectoryOnlyItsGroupMayWriteAnotherUsersLinkIsFollowed", kOtherUser, kOtherUser, 0775,
     kNobody, Planted::document, true},
    {"ALinkOnTheWayOfTheCallersOwnIsRefused", kRoot, kRoot, 01777, kNobody,
     Planted::onTheWayOfTheCallersLink, false},
    {"ALinkOnTheWayOfTheCallersOwnIsFollowedWhenItIsTheCallersToo", kOtherUser, kRoot, 01777,
     kOtherUser, Planted::onTheWayOfTheCallersLink, true},
    {"AnotherUsersLinkAsTheLogbookIsRefused", kRoot, kRoot, 01777, kNobody, Planted::logbook,
     false},
    {"AnotherUsersLinkAsTheLogbookIsRefusedForAnUnprivilegedCaller", kOtherUser, kRoot, 01777,
     kNobody, Planted::logbook, false},
    {"TheCallersOwnLinkAsTheLogbookIsFollowed", kOtherUser, kRoot, 01777, kOtherUser,
     Planted::logbook, true},
    {"AnotherUsersLinkToADirectoryIsRefused", kRoot, kRoot, 01777, kNobody, Planted::directory,
     false},
    {"AnotherUsersLinkToADirectoryIsRefusedForAnUnprivilegedCaller", kOtherUser, kRoot, 01777,
     kNobody, Planted::directory, false},
    {"TheDirectoryOwnersLinkToADirectoryIsRefused", kRoot, kNobody, 01777, kNobody,
     Planted::directory, false},
    {"AnotherUsersLinkAsTheLogbookOneDirectoryDeeperIsRefused", kRoot, kRoot, 01777, kNobody,
     Planted::logbookInAnOpenDirectory, false},
    {"AnotherUsersLinkAsTheLogbookOneDirectoryDeeperIsRefusedForAnUnprivilegedCaller", kOtherUser,
     kRoot, 01777, kNobody, Planted::logbookInAnOpenDirectory, false},
    {"TheCallersOwnLinkAsTheLogbookOneDirectoryDeeperIsFollowed", kOtherUser, kRoot, 01777,
     kOtherUser, Planted::logbookInAnOpenDirectory, true},
};

void PrintTo(const PlantedLink& value, std::ostream* out) { *out << value.name; }

class PlantedLinks : public ::testing::TestWithParam<PlantedLink> {};

constexpr std::string_view kRefusedLink =
    "it is a symbolic link in a world-writable directory, owned by neither you nor root, and is "
    "not followed";

std::string refusedLinkOnTheWay(const std::string& link) {
  return "the symbolic link \"" + link +
         "\" is in a world-writable directory, owned by neither you nor root, and is not followed";
}

TEST_P(PlantedLinks, InOpenDirectoriesAreFollowedOnlyWhenTheCallersOrRoots) {
  const PlantedLink& link = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the links and directories their owners";
  }
  ScratchDirectory scratch;
  setMode(scratch.path(), 0755);
  const fs::path shared = scratch / "shared";
  const fs::path hidden = scratch / "private";
  fs::create_directory(shared);
  fs::create_directory(hidden);
  setOwner(shared, link.directoryOwner);
  setMode(shared, link.directoryMode);
  // The files the link leads to belong to the caller, in a directory only
  // the caller may enter: just what an attacker wants to overwrite or read.
  scratch.write("private/notes.txt", kPrivateNotes);
  scratch.write("private/dives.log", oneDiveLogbook());
  scratch.write("private/dives.udc", kOldDocument);
  for (const char* name : {"notes.txt", "dives.log", "dives.udc"}) {
    setOwner(hidden / name, link.caller);
    setMode(hidden / name, 0600);
  }
  setOwner(hidden, link.caller);
  setMode(hidden, 0700);
  const std::string victim = (hidden / "notes.txt").string();
  fs::path directory = shared;  // where the program runs
  std::string typed = "dives\n";
  std::string victimName = "private/notes.txt";  // what a followed link replaces
  std::string refusedFile = "dives.udc";
  std::string reason = std::string(kRefusedLink);
  if (link.where != Planted::logbook && link.where != Planted::directory &&
      link.where != Planted::logbookInAnOpenDirectory) {
    scratch.write("shared/dives.log", oneDiveLogbook());
    setMode(shared / "dives.log", 0644);
  }
  switch (link.where) {
    case Planted::document: makeLink(shared / "dives.udc", victim, link.linkOwner); break;
    case Planted::behindTheCallersLink:
      makeLink(shared / "planted", victim, link.linkOwner);
      makeLink(shared / "dives.udc", "planted", link.caller);
      reason = refusedLinkOnTheWay("planted");
      break;
    case Planted::onTheWayOfTheCallersLink:
      makeLink(shared / "pub", hidden.string(), link.linkOwner);
      makeLink(shared / "dives.udc", "pub/notes.txt", link.caller);
      reason = refusedLinkOnTheWay("pub");
      break;
    case Planted::logbook:
      // The victim's private logbook, converted into a document anyone may read.
      makeLink(shared / "dives.log", (hidden / "dives.log").string(), link.linkOwner);
      victimName = "shared/dives.udc";
      refusedFile = "dives.log";
      break;
    case Planted::directory:
      makeLink(shared / "pub", hidden.string(), link.linkOwner);
      directory = scratch.path();
      typed = "shared/pub/dives\n";
      victimName = "private/dives.udc";
      refusedFile = "shared/pub/dives.log";
      reason = refusedLinkOnTheWay("shared/pub");
      break;
    case Planted::logbookInAnOpenDirectory:
      fs::create_directory(shared / "pub");
      setOwner(shared / "pub", link.linkOwner);
      setMode(shared / "pub", 0777);
      makeLink(shared / "pub/e.log", (hidden / "dives.log").string(), link.linkOwner);
      directory = scratch.path();
      typed = "shared/pub/e\n";
      victimName = "shared/pub/e.udc";
      refusedFile = "shared/pub/e.log";
      break;
  }
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = scratch.describe();

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (link.caller != kRoot) {
    options.user = link.caller;
  }
  const Outcome outcome = runProgram(directory, typed, options);

  if (link.followed) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(isCompleteDocument(scratch.read(victimName)));
  } else {
    // The logbook is refused as one that cannot be opened, the document as
    // one that cannot be created.
    const bool logbook = refusedFile.ends_with(".log");
    EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
    if (logbook) {
      EXPECT_TRUE(outcome.output.ends_with("\n File doesn't exist ! Please check filename !\n\n"))
          << describe(outcome);
    } else {
      EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
    }
    EXPECT_EQ(outcome.errors, std::string("kolvenbrisander: cannot ") +
                                  (logbook ? "open" : "create") + " \"" + refusedFile +
                                  "\": " + reason + "\n");
    EXPECT_EQ(scratch.describe(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinks, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Links, ALoopIsRefusedWithELOOPAndNothingPutInItsPlace) {
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  makeLink(directory / "dives.udc", "loop");
  makeLink(directory / "loop", "dives.udc");
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  EXPECT_EQ(outcome.exitCode, ELOOP) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, ELOOP)) << describe(outcome);
  EXPECT_EQ(outcome.errors,
            "kolvenbrisander: cannot create \"dives.udc\": Too many levels of symbolic links\n");
  EXPECT_EQ(directory.describe(), before);
}

// A loop device over a file of the test's own, so that the device's content
// can be compared without touching any real disk.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& backing) {
    const std::string command = "losetup --find --show " + backing.string() + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      std::array<char, 256> line{};
      if (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        device_ = std::string(line.data());
        while (!device_.empty() && device_.back() == '\n') {
          device_.pop_back();
        }
      }
      ::pclose(pipe);
    }
  }
  ~LoopDevice() {
    if (!device_.empty()) {
      const std::string command = "losetup -d " + device_;
      [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

std::string firstBytes(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

TEST(Devices, ABlockDeviceIsNeverWrittenACharacterDeviceStillIs) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to set up a loop device";
  }
  ScratchDirectory directory;
  directory.write("disk.img", std::string(64 * 1024, '\x5a'));
  const LoopDevice loop(directory / "disk.img");
  if (loop.device().empty()) {
    GTEST_SKIP() << "losetup could not set up a loop device here";
  }
  const std::string deviceBefore = firstBytes(loop.device(), 64 * 1024);
  ASSERT_EQ(deviceBefore, std::string(64 * 1024, '\x5a'));
  directory.write("dives.log", oneDiveLogbook());
  makeLink(directory / "dives.udc", loop.device());
  makeLink(directory / "null.udc", "/dev/null");
  fs::copy_file(directory / "dives.log", directory / "null.log");
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome refused = runProgram(directory.path(), "dives\n");
  EXPECT_EQ(refused.exitCode, EINVAL) << describe(refused);
  EXPECT_TRUE(endsWithRuntimeError(refused.output, EINVAL)) << describe(refused);
  EXPECT_EQ(refused.errors,
            "kolvenbrisander: cannot create \"dives.udc\": it is a block device, which is never "
            "written\n");
  EXPECT_EQ(firstBytes(loop.device(), 64 * 1024), deviceBefore);
  EXPECT_EQ(directory.describe(), before);

  const Outcome written = runProgram(directory.path(), "null\n");
  EXPECT_EQ(written.exitCode, 0) << describe(written);
  EXPECT_EQ(directory.describe(), before);
}

// A FIFO is written directly, at its reader's pace: a reader that falls
// behind makes the program wait, never fail, and gets the whole document.
TEST(Devices, AFifoGetsTheWholeDocumentAtItsReadersPace) {
  ScratchDirectory directory;
  // A document several times the size of a pipe.
  directory.write("dives.log", bulkyLogbook(40, 400));
  ASSERT_EQ(::mkfifo((directory / "dives.udc").c_str(), 0600), 0) << std::strerror(errno);
  ScratchDirectory regular;
  regular.write("dives.log", directory.read("dives.log"));
  const Outcome toFile = runProgram(regular.path(), "dives\n");
  ASSERT_EQ(toFile.exitCode, 0) << describe(toFile);

  // The reader is there before the program starts (a FIFO without one
  // cannot be opened for writing) and waits for data with poll, which,
  // unlike a read, does not take a FIFO that no writer has opened yet for
  // one at its end.
  const int fd = ::open((directory / "dives.udc").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::string received;
  std::thread reader([&] {
    // Fall behind, so that the pipe fills before anything is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char block[4096];
    for (pollfd ready{fd, POLLIN, 0}; ::poll(&ready, 1, 20'000) > 0;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        break;  // the writer closed it
      }
      received.append(block, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
  });
  const Outcome outcome = runProgram(directory.path(), "dives\n");
  reader.join();
  ::close(fd);

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  EXPECT_GT(received.size(), 4 * 65536u);
  const auto withoutDateLine = [](std::string text) {
    const std::size_t start = text.find("<!-- Date : ");
    return start == std::string::npos ? text
                                      : text.erase(start, text.find('\n', start) + 1 - start);
  };
  EXPECT_TRUE(withoutDateLine(received) == withoutDateLine(regular.read("dives.udc")))
      << "the FIFO's reader got " << received.size() << " bytes, not the document";
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
}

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
    ScratchDirectory directory;
    directory.write("dives.log", bulkyLogbook(300, 3000));
    directory.write("dives.udc", kOldDocument);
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
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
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
  ScratchDirectory directory;
  directory.write("dives.log", bulkyLogbook(300, 3000));
  directory.write("dives.udc", kOldDocument);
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
    ScratchDirectory directory;
    directory.write("dives.log", bulkyLogbook(20, 3000));
    directory.write("dives.udc", kOldDocument);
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
  constexpr long kFsync = 74;  // x86-64
  constexpr int kAttempts = 5;
  bool caught = false;
  for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
    ScratchDirectory directory;
    directory.write("dives.log", bulkyLogbook(300, 3000));
    directory.write("dives.udc", kOldDocument);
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
      if (call.number == kFsync && call.firstFile.ends_with(" (deleted)")) {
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
  ScratchDirectory directory;
  directory.write("dives.log", bulkyLogbook(20, 2000));
  directory.write("dives.udc", kOldDocument);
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

// ---------------------------------------------------------------------------
// Owner and mode of the replaced file.

struct Ownership {
  const char* name;
  uid_t caller;
  uid_t fileOwner;
  mode_t oldMode;
  mode_t newMode;
};

const Ownership kOwnerships[] = {
    // root keeps another user's file that user's, as `sed -i` does
    {"RootKeepsAnotherUsersOwnerAndGroup", kRoot, kNobody, 0640, 0640},
    // (An unprivileged writer loses them anyway: the kernel clears them on its writes.)
    {"SetIdBitsAreDroppedForRoot", kRoot, kNobody, 06755, 0755},
};

void PrintTo(const Ownership& value, std::ostream* out) { *out << value.name; }

class Owners : public ::testing::TestWithParam<Ownership> {};

TEST_P(Owners, OfTheOldFileAreKeptWithoutSetIdBits) {
  const Ownership& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the old file another owner";
  }
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
  setMode(directory.path(), 0755);
  setOwner(directory.path(), case_.fileOwner);
  setMode(directory / "dives.log", 0644);
  setOwner(directory / "dives.udc", case_.fileOwner);
  setMode(directory / "dives.udc", case_.oldMode);
  ASSERT_FALSE(HasFatalFailure());

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (case_.caller != kRoot) {
    options.user = case_.caller;
  }
  const Outcome outcome = runProgram(directory.path(), "dives\n", options);

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
  const struct stat info = statOf(directory / "dives.udc");
  EXPECT_EQ(info.st_uid, case_.fileOwner);
  EXPECT_EQ(info.st_gid, case_.fileOwner);
  EXPECT_EQ(info.st_mode & 07777, case_.newMode) << std::oct << (info.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Replacement, Owners, ::testing::ValuesIn(kOwnerships),
                         [](const auto& info) { return std::string(info.param.name); });

// Who may replace an old document is who may write it, through its owner's,
// its group's or the others' write bit as the system applies them: a
// document its owner may not write is no read-only document for the others.
struct WriteAccess {
  const char* name;
  uid_t caller;  // in the group of the same number, and the directory's owner
  uid_t fileOwner;
  gid_t fileGroup;
  mode_t mode;
  mode_t directoryMode;
  bool replaced;
};

const WriteAccess kWriteAccesses[] = {
    {"RootThroughTheGroupBit", kRoot, kRoot, kRoot, 0464, 0755, true},
    {"RootThroughTheOthersBit", kRoot, kRoot, kRoot, 0446, 0755, true},
    {"AGroupMemberThroughTheGroupBit", kOtherUser, kNobody, kOtherUser, 0464, 0755, true},
    {"AnotherUserThroughTheOthersBit", kOtherUser, kNobody, kNobody, 0446, 0755, true},
    // The sticky bit keeps other users from another's file, not the
    // directory's owner.
    {"AnotherUsersFileInTheCallersStickyDirectory", kOtherUser, kNobody, kNobody, 0446, 01755,
     true},
    // The owner is held to the owner's bits, the others to the others'.
    {"NotTheOwnerThroughTheGroupBit", kOtherUser, kOtherUser, kOtherUser, 0464, 0755, false},
    {"NotAnotherUserThroughTheGroupBit", kOtherUser, kNobody, kNobody, 0464, 0755, false},
};

void PrintTo(const WriteAccess& value, std::ostream* out) { *out << value.name; }

class WritableByGroupOrOthers : public ::testing::TestWithParam<WriteAccess> {};

TEST_P(WritableByGroupOrOthers, IsReplacedByWhoeverMayWriteIt) {
  const WriteAccess& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the old file another owner and group";
  }
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
  setMode(directory.path(), case_.directoryMode);
  setOwner(directory.path(), case_.caller);
  setMode(directory / "dives.log", 0644);
  ASSERT_EQ(::chown((directory / "dives.udc").c_str(), case_.fileOwner, case_.fileGroup), 0)
      << std::strerror(errno);
  setMode(directory / "dives.udc", case_.mode);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (case_.caller != kRoot) {
    options.user = case_.caller;
  }
  const Outcome outcome = runProgram(directory.path(), "dives\n", options);

  if (case_.replaced) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
    EXPECT_EQ(statOf(directory / "dives.udc").st_mode & 07777, case_.mode);
  } else {
    EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
    EXPECT_EQ(outcome.errors, "kolvenbrisander: cannot create \"dives.udc\": Permission denied\n");
    EXPECT_EQ(directory.describe(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Replacement, WritableByGroupOrOthers, ::testing::ValuesIn(kWriteAccesses),
                         [](const auto& info) { return std::string(info.param.name); });

// The document is replaced by name: another name of the old file keeps the
// old content, as with an editor's safe save.
TEST(Replacement, AHardLinkedDocumentIsReplacedByName) {
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
  fs::create_hard_link(directory / "dives.udc", directory / "second-name.udc");

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
  EXPECT_EQ(directory.read("second-name.udc"), kOldDocument);
}

// ---------------------------------------------------------------------------
// Names at the system's limit: the temporary name must fit too, with and
// without unnamed temporary files.

TEST(Replacement, NamesUpToTheSystemsLimitWork) {
  for (const std::size_t length : {247u, 248u, 251u, 255u}) {
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, " + (unnamed ? "unnamed" : "named") +
                   " temporary file");
      ScratchDirectory directory;
      const std::string stem(length - 4, 'n');
      directory.write(stem + ".log", oneDiveLogbook());
      directory.write(stem + ".udc", kOldDocument);

      LaunchOptions options;
      options.refuseUnnamedFiles = !unnamed;
      const Outcome outcome = runProgram(directory.path(), stem + "\n", options);

      EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
      EXPECT_TRUE(isCompleteDocument(directory.read(stem + ".udc")));
      EXPECT_EQ(directory.names(), (std::vector<std::string>{stem + ".log", stem + ".udc"}));
    }
  }
}

// A document's name over the file system's limit while the logbook's fits:
// a ".uddf" is one byte longer than ".log", and a logbook named with a
// shorter ending than ".udc" has a longer document. Both programs end with
// 36 and say so in the same words; nothing is written.
TEST(Replacement, ADocumentNameOverTheSystemsLimitEndsWith36InTheSameWords) {
  const std::string uddfStem(251, 'u');
  const std::string udcfStem(253, 'c');
  const struct {
    const char* program;
    std::string logbook;  // also the name typed, but for the ".log" appended
    std::string document;
  } cases[] = {
      {KOLVEN_UDDF_PROGRAM, uddfStem + ".log", uddfStem + ".uddf"},
      {nullptr, udcfStem + ".x", udcfStem + ".udc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document.size());
    ScratchDirectory directory;
    directory.write(c.logbook, oneDiveLogbook());
    const std::string before = directory.describe();
    LaunchOptions options;
    if (c.program != nullptr) {
      options.program = c.program;
    }
    const std::string typed = c.logbook.ends_with(".log") ? uddfStem : c.logbook;

    const Outcome outcome = runProgram(directory.path(), typed + "\n", options);

    EXPECT_EQ(outcome.exitCode, ENAMETOOLONG) << describe(outcome);
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, ENAMETOOLONG)) << describe(outcome);
    EXPECT_EQ(outcome.errors, "kolvenbrisander: cannot create \"" + c.document +
                                  "\": the document's name is longer than the file system "
                                  "allows for a file name\n");
    EXPECT_EQ(directory.describe(), before);
  }
}

// ---------------------------------------------------------------------------
// Work that cannot succeed is refused before anything is converted.

// Sets or clears FS_IMMUTABLE_FL / FS_APPEND_FL; false when the file system
// has no such flags.
bool setFileFlags(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int current = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
  if (done) {
    current = (current & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
  }
  ::close(fd);
  return done;
}

struct Unreplaceable {
  const char* name;
  int flags;  // FS_..._FL set on the old document, or on its directory
  bool onDirectory;
  bool oldDocument;
  bool namedTemporary;  // the system refuses unnamed temporary files
  bool othersFileInStickyDirectory;
  std::string reason;
};

const std::string kAppendOnlyDirectory =
    "its directory is marked append-only, so no file can be replaced or renamed in it";

const Unreplaceable kUnreplaceable[] = {
    {"ImmutableDocument", FS_IMMUTABLE_FL, false, true, false, false,
     "it is marked immutable, so it cannot be replaced"},
    {"AppendOnlyDocument", FS_APPEND_FL, false, true, false, false,
     "it is marked append-only, so it cannot be replaced"},
    {"AnotherUsersWritableFileInAStickyDirectory", 0, false, true, false, true,
     "it belongs to another user in a directory with the sticky bit, so it cannot be replaced"},
    {"AppendOnlyDirectory", FS_APPEND_FL, true, true, false, false, kAppendOnlyDirectory},
    {"AppendOnlyDirectoryForANewDocument", FS_APPEND_FL, true, false, false, false,
     kAppendOnlyDirectory},
    {"AppendOnlyDirectoryWithNamedTemporaryFiles", FS_APPEND_FL, true, true, true, false,
     kAppendOnlyDirectory},
    {"ImmutableDirectory", FS_IMMUTABLE_FL, true, true, false, false,
     "its directory is marked immutable, so no file can be created or replaced in it"},
};

void PrintTo(const Unreplaceable& value, std::ostream* out) { *out << value.name; }

class WorkThatCannotSucceed : public ::testing::TestWithParam<Unreplaceable> {};

TEST_P(WorkThatCannotSucceed, IsRefusedAtOnceAndSaysWhy) {
  const Unreplaceable& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to set file flags and owners";
  }
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  if (case_.oldDocument) {
    directory.write("dives.udc", kOldDocument);
  }
  setMode(directory / "dives.log", 0644);
  LaunchOptions options;
  options.refuseUnnamedFiles = case_.namedTemporary;
  const ProgramForAnyone program;
  const fs::path marked = case_.onDirectory ? directory.path() : directory / "dives.udc";
  if (case_.othersFileInStickyDirectory) {
    // Run as one user over another's file that anyone may write.
    setMode(directory.path(), 01777);
    setOwner(directory / "dives.udc", kNobody);
    setMode(directory / "dives.udc", 0666);
    options.program = program.path();
    options.user = kOtherUser;
  } else if (!setFileFlags(marked, case_.flags)) {
    return lacking("immutable and append-only flags on " + directory.path().string());
  }
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n", options);
  setFileFlags(marked, 0);

  EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
  EXPECT_EQ(outcome.output.find(" writing "), std::string::npos) << "converted before refusing";
  EXPECT_EQ(outcome.errors, "kolvenbrisander: cannot create \"dives.udc\": " + case_.reason + "\n");
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Replacement, WorkThatCannotSucceed, ::testing::ValuesIn(kUnreplaceable),
                         [](const auto& info) { return std::string(info.param.name); });

// Marks set while the document is being written: the rename then fails, and
// the run ends with 13 and the system's words (or the reason, where the
// program sees the mark first), leaving the old document and nothing else.
struct MarkedMidRun {
  const char* name;
  int flags;
  bool onDirectory;
  std::string reason;
};

const MarkedMidRun kMarkedMidRun[] = {
    {"ImmutableDocument", FS_IMMUTABLE_FL, false, "Operation not permitted"},
    {"AppendOnlyDocument", FS_APPEND_FL, false, "Operation not permitted"},
    {"AppendOnlyDirectory", FS_APPEND_FL, true, kAppendOnlyDirectory},
    {"ImmutableDirectory", FS_IMMUTABLE_FL, true,
     "its directory is marked immutable, so no file can be created or replaced in it"},
};

void PrintTo(const MarkedMidRun& value, std::ostream* out) { *out << value.name; }

class MarkedWhileConverting : public ::testing::TestWithParam<MarkedMidRun> {};

TEST_P(MarkedWhileConverting, EndsWith13AndChangesNothing) {
  const MarkedMidRun& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to set file flags";
  }
  // A document file in a directory marked meanwhile could not be removed:
  // only the unnamed kind is tried there.
  for (const bool unnamed :
       case_.onDirectory ? std::vector<bool>{true} : std::vector<bool>{true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    ScratchDirectory directory;
    directory.write("dives.log", bulkyLogbook(30, 3000));
    directory.write("dives.udc", kOldDocument);
    const fs::path marked = case_.onDirectory ? directory.path() : directory / "dives.udc";
    const std::string before = directory.describe();

    LaunchOptions options;
    options.outputPipeSize = kSmallPipe;  // held mid-run until the mark is set
    options.refuseUnnamedFiles = !unnamed;
    RunningProgram program(directory.path(), options);
    ASSERT_TRUE(runUntilShown(program, "dives\n", " writing    1. dive profile . . .\n"));
    if (!setFileFlags(marked, case_.flags)) {
      return lacking("immutable and append-only flags on " + directory.path().string());
    }
    const Outcome outcome = program.finish();
    setFileFlags(marked, 0);

    EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
    EXPECT_EQ(outcome.errors,
              "kolvenbrisander: cannot write \"dives.udc\": " + case_.reason + "\n");
    EXPECT_EQ(directory.describe(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Replacement, MarkedWhileConverting, ::testing::ValuesIn(kMarkedMidRun),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// FIFOs and devices planted in a shared directory: in a world-writable one,
// sticky or not, written only when they belong to the caller or to root.

struct PlantedSpecialFile {
  const char* name;
  uid_t caller;
  uid_t directoryOwner;
  mode_t directoryMode;
  uid_t fileOwner;
  bool device;  // a character device (the null device) instead of a FIFO
  bool written;
};

const PlantedSpecialFile kPlantedSpecialFiles[] = {
    {"AnotherUsersFifoIsRefused", kRoot, kRoot, 01777, kNobody, false, false},
    {"AnotherUsersFifoIsRefusedForAnUnprivilegedCaller", kOtherUser, kRoot, 01777, kNobody, false,
     false},
    {"AnotherUsersDeviceIsRefused", kRoot, kRoot, 01777, kNobody, true, false},
    {"TheCallersOwnFifoIsWritten", kOtherUser, kRoot, 01777, kOtherUser, false, true},
    {"RootsFifoIsWrittenForAnUnprivilegedCaller", kOtherUser, kRoot, 0777, kRoot, false, true},
    {"TheDirectoryOwnersFifoIsRefused", kRoot, kNobody, 01777, kNobody, false, false},
    {"WithoutTheStickyBitAnotherUsersFifoIsRefused", kRoot, kRoot, 0777, kNobody, false, false},
    {"WithoutTheStickyBitAnotherUsersDeviceIsRefusedForAnUnprivilegedCaller", kOtherUser, kRoot,
     0777, kNobody, true, false},
    {"InADirectoryOthersMayNotWriteAnotherUsersFifoIsWritten", kOtherUser, kOtherUser, 0755,
     kNobody, false, true},
};

void PrintTo(const PlantedSpecialFile& value, std::ostream* out) { *out << value.name; }

// Reads a FIFO from before the program starts until its writer closes it.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& fifo)
      : path_(fifo), fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    thread_ = std::thread([this] {
      char block[4096];
      for (pollfd ready{fd_, POLLIN, 0}; ::poll(&ready, 1, 20'000) > 0;) {
        const ssize_t got = ::read(fd_, block, sizeof block);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
          break;
        }
        received_.append(block, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      }
    });
  }
  ~FifoReader() { received(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool opened() const { return fd_ >= 0; }

  // Everything that was written; ends the reading (a writer of the test's
  // own comes and goes, for a FIFO that no one else opened).
  const std::string& received() {
    if (thread_.joinable()) {
      const int poke = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (poke >= 0) {
        ::close(poke);
      }
      thread_.join();
      ::close(fd_);
    }
    return received_;
  }

 private:
  fs::path path_;
  int fd_;
  std::thread thread_;
  std::string received_;
};

class PlantedSpecialFiles : public ::testing::TestWithParam<PlantedSpecialFile> {};

TEST_P(PlantedSpecialFiles, InOpenDirectoriesAreWrittenOnlyWhenTheCallersOrRoots) {
  const PlantedSpecialFile& planted = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the files and directories their owners";
  }
  ScratchDirectory scratch;
  setMode(scratch.path(), 0755);
  const fs::path shared = scratch / "shared";
  fs::create_directory(shared);
  setOwner(shared, planted.directoryOwner);
  setMode(shared, planted.directoryMode);
  scratch.write("shared/dives.log", oneDiveLogbook());
  setMode(shared / "dives.log", 0644);
  const fs::path target = shared / "dives.udc";
  const int made = planted.device ? ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3))
                                  : ::mkfifo(target.c_str(), 0666);
  ASSERT_EQ(made, 0) << std::strerror(errno);
  setMode(target, 0666);
  setOwner(target, planted.fileOwner);
  ASSERT_FALSE(HasFatalFailure());
  std::optional<FifoReader> reader;
  if (!planted.device) {
    reader.emplace(target);
    ASSERT_TRUE(reader->opened()) << std::strerror(errno);
  }
  const std::string before = scratch.describe();

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (planted.caller != kRoot) {
    options.user = planted.caller;
  }
  const Outcome outcome = runProgram(shared, "dives\n", options);

  if (planted.written) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(isCompleteDocument(reader->received()));
  } else {
    EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
    EXPECT_EQ(outcome.errors,
              "kolvenbrisander: cannot create \"dives.udc\": it is a FIFO or device in a "
              "world-writable directory, owned by neither you nor root, and is not written\n");
    if (reader) {
      EXPECT_EQ(reader->received(), "");
    }
  }
  EXPECT_EQ(scratch.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(SharedDirectories, PlantedSpecialFiles,
                         ::testing::ValuesIn(kPlantedSpecialFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Links to a descriptor of the process: written through it, as a pipe is.

struct DescriptorLink {
  const char* name;
  const char* target;
  bool toErrors;  // the descriptor is standard error, else standard output
};

const DescriptorLink kDescriptorLinks[] = {
    {"DevStdout", "/dev/stdout", false},
    {"ProcSelfFd1", "/proc/self/fd/1", false},
    {"DevStderr", "/dev/stderr", true},
};

void PrintTo(const DescriptorLink& value, std::ostream* out) { *out << value.name; }

class DescriptorLinks : public ::testing::TestWithParam<DescriptorLink> {};

TEST_P(DescriptorLinks, AreWrittenThroughTheDescriptor) {
  const DescriptorLink& link = GetParam();
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  makeLink(directory / "dives.udc", link.target);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  const std::string& stream = link.toErrors ? outcome.errors : outcome.output;
  const std::size_t start = stream.find(kDocumentStart);
  ASSERT_NE(start, std::string::npos) << describe(outcome);
  EXPECT_TRUE(isCompleteDocument(stream.substr(start))) << describe(outcome);
  if (link.toErrors) {
    EXPECT_EQ(start, 0u) << describe(outcome);
  }
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Devices, DescriptorLinks, ::testing::ValuesIn(kDescriptorLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The old document's access list and user attributes go to the new one;
// where they cannot, nothing is replaced. A new document gets what its
// directory's default access list gives, as any new file would.

// One entry of a POSIX access list as the system stores it in its attribute.
struct AccessEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

constexpr std::uint16_t kOwnerEntry = 0x01, kUserEntry = 0x02, kGroupEntry = 0x04,
                        kMaskEntry = 0x10, kOthersEntry = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string accessList(std::initializer_list<AccessEntry> entries) {
  std::string bytes;
  const auto append = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  };
  append(2, 4);  // the format's version
  for (const AccessEntry& entry : entries) {
    append(entry.tag, 2);
    append(entry.permissions, 2);
    append(entry.id, 4);
  }
  return bytes;
}

// Mode 0644, but nobody may not even read.
const std::string kNobodyShutOut = accessList({{kOwnerEntry, 6, kNoId},
                                               {kUserEntry, 0, kNobody},
                                               {kGroupEntry, 4, kNoId},
                                               {kMaskEntry, 4, kNoId},
                                               {kOthersEntry, 4, kNoId}});
// New files: nobody may read and write them.
const std::string kNobodyMayWrite = accessList({{kOwnerEntry, 6, kNoId},
                                                {kUserEntry, 6, kNobody},
                                                {kGroupEntry, 4, kNoId},
                                                {kMaskEntry, 6, kNoId},
                                                {kOthersEntry, 4, kNoId}});

constexpr const char* kAccessAttribute = "system.posix_acl_access";
constexpr const char* kDefaultAttribute = "system.posix_acl_default";
constexpr const char* kUserAttribute = "user.origin";

std::optional<std::string> attributeOf(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (got < 0) {
    return std::nullopt;
  }
  value.resize(static_cast<std::size_t>(got));
  return value;
}

bool setAttribute(const fs::path& path, const char* name, const std::string& value) {
  return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// x86-64 system call numbers
constexpr long kFsetxattr = 190;
constexpr long kListxattr = 194;
constexpr long kFlistxattr = 196;
constexpr long kFremovexattr = 199;
constexpr long kLinkat = 265;

struct AccessCase {
  const char* name;
  uid_t caller;
  bool oldDocument;
  bool oldAccessList;
  bool userAttribute;
  bool defaultList;     // the directory has a default access list
  int failingSetError;  // fsetxattr fails with this, 0 for never
  bool noAttributes;    // a file system that has no attributes at all
  int exitCode;
  std::string errors;
};

const AccessCase kAccessCases[] = {
    {"TheAccessListAndUserAttributesAreKept", kRoot, true, true, true, false, 0, false, 0, ""},
    {"TheyAreKeptForAnUnprivilegedOwner", kOtherUser, true, true, true, false, 0, false, 0, ""},
    {"AnOldDocumentWithoutAListGetsNoneFromTheDirectory", kRoot, true, false, false, true, 0, false,
     0, ""},
    {"ANewDocumentGetsWhatTheDirectoryGives", kRoot, false, false, false, true, 0, false, 0, ""},
    // Nothing to keep and nothing to take away: the old document is replaced.
    {"OnAFileSystemWithoutAttributesTheOldDocumentIsReplaced", kRoot, true, false, false, false, 0,
     true, 0, ""},
    {"AListThatCannotBeKeptIsRefused", kRoot, true, true, false, false, EOPNOTSUPP, false,
     EOPNOTSUPP, "kolvenbrisander: cannot create \"dives.udc\": Operation not supported\n"},
    {"AnAttributeThatMayNotBeKeptIsRefusedWith13", kRoot, true, false, true, false, EPERM, false,
     EACCES, "kolvenbrisander: cannot create \"dives.udc\": Operation not permitted\n"},
};

void PrintTo(const AccessCase& value, std::ostream* out) { *out << value.name; }

class KeptAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(KeptAccess, IsNeverWidened) {
  const AccessCase& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the files their owners";
  }
  ScratchDirectory directory;
  setMode(directory.path(), 0755);
  setOwner(directory.path(), case_.caller);
  directory.write("dives.log", oneDiveLogbook());
  setMode(directory / "dives.log", 0644);
  const fs::path document = directory / "dives.udc";
  if (case_.oldDocument) {
    directory.write("dives.udc", kOldDocument);
    setOwner(document, case_.caller);
    setMode(document, case_.oldAccessList ? 0644 : 0640);
  }
  ASSERT_FALSE(HasFatalFailure());
  if ((case_.oldAccessList && !setAttribute(document, kAccessAttribute, kNobodyShutOut)) ||
      (case_.defaultList && !setAttribute(directory.path(), kDefaultAttribute, kNobodyMayWrite))) {
    return lacking("access lists on " + directory.path().string());
  }
  if (case_.userAttribute && !setAttribute(document, kUserAttribute, "the dive shop's logbook")) {
    return lacking("user attributes on " + directory.path().string());
  }
  const std::string before = directory.describe();
  const std::optional<std::string> listBefore = attributeOf(document, kAccessAttribute);
  const std::optional<std::string> userBefore = attributeOf(document, kUserAttribute);
  const mode_t modeBefore = case_.oldDocument ? statOf(document).st_mode : 0;

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (case_.caller != kRoot) {
    options.user = case_.caller;
  }
  if (case_.failingSetError != 0) {
    options.failingCalls = {{kFsetxattr, case_.failingSetError}};
  }
  if (case_.noAttributes) {
    options.failingCalls = {
        {kListxattr, EOPNOTSUPP}, {kFlistxattr, EOPNOTSUPP}, {kFremovexattr, EOPNOTSUPP}};
  }
  const Outcome outcome = runProgram(directory.path(), "dives\n", options);

  EXPECT_EQ(outcome.exitCode, case_.exitCode) << describe(outcome);
  EXPECT_EQ(outcome.errors, case_.errors);
  if (case_.exitCode != 0) {
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, case_.exitCode)) << describe(outcome);
    EXPECT_EQ(directory.describe(), before);
    EXPECT_EQ(attributeOf(document, kAccessAttribute), listBefore);
    EXPECT_EQ(attributeOf(document, kUserAttribute), userBefore);
    return;
  }
  EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
  if (case_.oldDocument) {
    EXPECT_EQ(attributeOf(document, kAccessAttribute), listBefore);
    EXPECT_EQ(attributeOf(document, kUserAttribute), userBefore);
    EXPECT_EQ(statOf(document).st_mode, modeBefore) << std::oct << statOf(document).st_mode;
  } else {
    // What a new file made there, as touch makes it, gets.
    const fs::path touched = directory / "touched";
    const int fd = ::open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
    EXPECT_EQ(attributeOf(document, kAccessAttribute), attributeOf(touched, kAccessAttribute));
    EXPECT_EQ(statOf(document).st_mode, statOf(touched).st_mode)
        << std::oct << statOf(document).st_mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Replacement, KeptAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The complete unnamed temporary file gets its name beside the target just
// before the rename; a failure there is the system's own, said in its words.
TEST(Replacement, ATemporaryFileThatCannotBeNamedEndsWithTheSystemsError) {
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
  const std::string before = directory.describe();
  LaunchOptions options;
  options.failingCalls = {{kLinkat, EMLINK}};

  const Outcome outcome = runProgram(directory.path(), "dives\n", options);
  EXPECT_EQ(outcome.exitCode, EMLINK) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, EMLINK)) << describe(outcome);
  EXPECT_EQ(outcome.errors, "kolvenbrisander: cannot write \"dives.udc\": Too many links\n");
  EXPECT_EQ(directory.describe(), before);
}

// Where /proc is missing (a bare container), the program goes without it:
// the old document's access list and attributes are still kept, and a FIFO
// is still written.
TEST(Replacement, WithoutProcTheDocumentKeepsItsAccessAndAFifoIsWritten) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to unmount /proc in a namespace of the program's own";
  }
#if KOLVEN_SANITIZED
  if (std::getenv("KOLVEN_PROGRAM_UNDER_TEST") == nullptr) {
    GTEST_SKIP() << "the sanitizers' own run time needs /proc (it stops the program at its end); "
                    "a plain build runs this test (KOLVEN_PROGRAM_UNDER_TEST names one)";
  }
#endif
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
  directory.write("fifo.log", oneDiveLogbook());
  ASSERT_EQ(::mkfifo((directory / "fifo.udc").c_str(), 0600), 0) << std::strerror(errno);
  const fs::path document = directory / "dives.udc";
  if (!setAttribute(document, kAccessAttribute, kNobodyShutOut) ||
      !setAttribute(document, kUserAttribute, "the dive shop's logbook")) {
    return lacking("access lists and user attributes on " + directory.path().string());
  }
  const std::optional<std::string> listBefore = attributeOf(document, kAccessAttribute);
  LaunchOptions options;
  options.withoutProc = true;

  const Outcome replaced = runProgram(directory.path(), "dives\n", options);
  EXPECT_EQ(replaced.exitCode, 0) << describe(replaced);
  EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
  EXPECT_EQ(attributeOf(document, kAccessAttribute), listBefore);
  EXPECT_EQ(attributeOf(document, kUserAttribute), "the dive shop's logbook");

  FifoReader reader(directory / "fifo.udc");
  ASSERT_TRUE(reader.opened()) << std::strerror(errno);
  const Outcome written = runProgram(directory.path(), "fifo\n", options);
  EXPECT_EQ(written.exitCode, 0) << describe(written);
  EXPECT_TRUE(isCompleteDocument(reader.received()));
  EXPECT_EQ(directory.names(),
            (std::vector<std::string>{"dives.log", "dives.udc", "fifo.log", "fifo.udc"}));
}

// ---------------------------------------------------------------------------
// Whether the old document may be replaced is asked of the system without
// opening it for writing: watchers see no write, a read lease holds, and a
// document that is a running program is replaced.

enum class Onlooker { watcher, leaseHolder, runningProgram };

struct UntouchedDocument {
  const char* name;
  Onlooker onlooker;
};

const UntouchedDocument kUntouchedDocuments[] = {
    {"WatchersSeeNoWriteOnAFailedRun", Onlooker::watcher},
    {"AReadLeaseIsNotBroken", Onlooker::leaseHolder},
    {"ADocumentThatIsARunningProgramIsReplaced", Onlooker::runningProgram},
};

void PrintTo(const UntouchedDocument& value, std::ostream* out) { *out << value.name; }

class UntouchedDocuments : public ::testing::TestWithParam<UntouchedDocument> {};

TEST_P(UntouchedDocuments, AreNeverOpenedForWriting) {
  const UntouchedDocument& case_ = GetParam();
  ScratchDirectory directory;
  const fs::path document = directory / "dives.udc";
  pid_t running = -1;
  int watch = -1;
  int leased = -1;
  switch (case_.onlooker) {
    case Onlooker::watcher: {
      // The run fails after the document was begun: the old one stays.
      const std::string logbook = oneDiveLogbook();
      directory.write("dives.log", logbook.substr(0, logbook.size() - 10));
      directory.write("dives.udc", kOldDocument);
      watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0) << std::strerror(errno);
      ASSERT_GE(::inotify_add_watch(watch, document.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0)
          << std::strerror(errno);
      break;
    }
    case Onlooker::leaseHolder:
      directory.write("dives.log", oneDiveLogbook());
      directory.write("dives.udc", kOldDocument);
      // A write opening would break the lease and tell its holder by SIGIO.
      ::signal(SIGIO, SIG_IGN);
      leased = ::open(document.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(leased, 0) << std::strerror(errno);
      if (::fcntl(leased, F_SETLEASE, F_RDLCK) != 0) {
        ::close(leased);
        return lacking("file leases on " + directory.path().string() + " (" + std::strerror(errno) +
                       ")");
      }
      break;
    case Onlooker::runningProgram: {
      directory.write("dives.log", oneDiveLogbook());
      fs::copy_file("/bin/sleep", document);
      setMode(document, 0755);
      running = ::fork();
      ASSERT_GE(running, 0) << std::strerror(errno);
      if (running == 0) {
        ::execl(document.c_str(), "dives.udc", "60", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Until the exec is done, the file is not yet a running program.
      const std::string exe = "/proc/" + std::to_string(running) + "/exe";
      for (int i = 0; i < 2000 && !fs::read_symlink(exe).string().ends_with("dives.udc"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(fs::read_symlink(exe).string().ends_with("dives.udc"));
      break;
    }
  }
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  switch (case_.onlooker) {
    case Onlooker::watcher: {
      EXPECT_EQ(outcome.exitCode, 100) << describe(outcome);
      EXPECT_EQ(directory.describe(), before);
      std::array<char, 4096> events{};
      const ssize_t got = ::read(watch, events.data(), events.size());
      EXPECT_LT(got, 0) << "the old document was opened for writing or written";
      ::close(watch);
      break;
    }
    case Onlooker::leaseHolder:
      EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
      EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
      EXPECT_EQ(::fcntl(leased, F_GETLEASE), F_RDLCK) << "the lease was broken";
      ::close(leased);
      break;
    case Onlooker::runningProgram:
      EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
      EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
      ::kill(running, SIGKILL);
      ::waitpid(running, nullptr, 0);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Replacement, UntouchedDocuments, ::testing::ValuesIn(kUntouchedDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Console failures are told as console failures; the numbers stay.

TEST(Console, FailuresSayWhetherReadingOrWritingFailed) {
  ScratchDirectory directory;
  directory.write("dives.log", oneDiveLogbook());
  directory.write("dives.udc", kOldDocument);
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
