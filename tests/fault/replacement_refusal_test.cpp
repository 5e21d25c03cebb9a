// Replacing the document where it cannot or must not be written: names at
// the system's limit, work that cannot succeed (refused before anything is
// converted), marks set while converting, and documents that others watch,
// lease or run, which are never opened for writing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.hpp"
#include "replacement_support.hpp"

namespace kolvenbrisander::fault {
namespace {

namespace fs = std::filesystem;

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
    std::string_view name;  // the program's, which begins its line on standard error
    std::string logbook;    // also the name typed, but for the ".log" appended
    std::string document;
  } cases[] = {
      {KOLVEN_UDDF_PROGRAM, "kolvenbrisander-uddf", uddfStem + ".log", uddfStem + ".uddf"},
      {nullptr, "kolvenbrisander", udcfStem + ".x", udcfStem + ".udc"},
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
    EXPECT_EQ(outcome.errors, std::string(c.name) + ": cannot create \"" + c.document +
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
    {.name = "ImmutableDocument",
     .flags = FS_IMMUTABLE_FL,
     .onDirectory = false,
     .oldDocument = true,
     .namedTemporary = false,
     .othersFileInStickyDirectory = false,
     .reason = "it is marked immutable, so it cannot be replaced"},
    {.name = "AppendOnlyDocument",
     .flags = FS_APPEND_FL,
     .onDirectory = false,
     .oldDocument = true,
     .namedTemporary = false,
     .othersFileInStickyDirectory = false,
     .reason = "it is marked append-only, so it cannot be replaced"},
    {.name = "AnotherUsersWritableFileInAStickyDirectory",
     .flags = 0,
     .onDirectory = false,
     .oldDocument = true,
     .namedTemporary = false,
     .othersFileInStickyDirectory = true,
     .reason =
         "it belongs to another user in a directory with the sticky bit, so it cannot be replaced"},
    {.name = "AppendOnlyDirectory",
     .flags = FS_APPEND_FL,
     .onDirectory = true,
     .oldDocument = true,
     .namedTemporary = false,
     .othersFileInStickyDirectory = false,
     .reason = kAppendOnlyDirectory},
    {.name = "AppendOnlyDirectoryForANewDocument",
     .flags = FS_APPEND_FL,
     .onDirectory = true,
     .oldDocument = false,
     .namedTemporary = false,
     .othersFileInStickyDirectory = false,
     .reason = kAppendOnlyDirectory},
    {.name = "AppendOnlyDirectoryWithNamedTemporaryFiles",
     .flags = FS_APPEND_FL,
     .onDirectory = true,
     .oldDocument = true,
     .namedTemporary = true,
     .othersFileInStickyDirectory = false,
     .reason = kAppendOnlyDirectory},
    {.name = "ImmutableDirectory",
     .flags = FS_IMMUTABLE_FL,
     .onDirectory = true,
     .oldDocument = true,
     .namedTemporary = false,
     .othersFileInStickyDirectory = false,
     .reason = "its directory is marked immutable, so no file can be created or replaced in it"},
};

void PrintTo(const Unreplaceable& value, std::ostream* out) { *out << value.name; }

class WorkThatCannotSucceed : public ::testing::TestWithParam<Unreplaceable> {};

TEST_P(WorkThatCannotSucceed, IsRefusedAtOnceAndSaysWhy) {
  const Unreplaceable& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to set file flags and owners";
  }
  ConversionDirectory directory(oneDiveLogbook(),
                                case_.oldDocument ? OldDocument::udc : OldDocument::none);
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
// the run ends with 13 and EPERM's words with its number (or the reason, where the
// program sees the mark first), leaving the old document and nothing else.
struct MarkedMidRun {
  const char* name;
  int flags;
  bool onDirectory;
  std::string reason;
};

const MarkedMidRun kMarkedMidRun[] = {
    {.name = "ImmutableDocument",
     .flags = FS_IMMUTABLE_FL,
     .onDirectory = false,
     .reason = "system error 1 (Operation not permitted)"},
    {.name = "AppendOnlyDocument",
     .flags = FS_APPEND_FL,
     .onDirectory = false,
     .reason = "system error 1 (Operation not permitted)"},
    {.name = "AppendOnlyDirectory",
     .flags = FS_APPEND_FL,
     .onDirectory = true,
     .reason = kAppendOnlyDirectory},
    {.name = "ImmutableDirectory",
     .flags = FS_IMMUTABLE_FL,
     .onDirectory = true,
     .reason = "its directory is marked immutable, so no file can be created or replaced in it"},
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
    // The transcript of 300 dives is about 22 kB, five times the small pipe:
    // left unread once the first dive is shown, the run stops in a write of
    // its transcript within its first 120 dives, its document unfinished, and
    // reaches the rename only after the mark is set. (The 2 kB of 30 dives
    // would fit the pipe and leave the run free to finish first.)
    ConversionDirectory directory(bulkyLogbook(300, 300));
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

}  // namespace
}  // namespace kolvenbrisander::fault
