// Who may replace a document and what the new one keeps of the old: owner,
// mode without set-id bits, write access through group or others, a second
// hard link, the access list and user attributes (also without /proc). Where
// they cannot be kept, nothing is replaced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fault_support.hpp"
#include "replacement_support.hpp"

namespace kolvenbrisander::fault {
namespace {

namespace fs = std::filesystem;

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
    {.name = "RootKeepsAnotherUsersOwnerAndGroup",
     .caller = kRoot,
     .fileOwner = kNobody,
     .oldMode = 0640,
     .newMode = 0640},
    // (An unprivileged writer loses them anyway: the kernel clears them on its writes.)
    {.name = "SetIdBitsAreDroppedForRoot",
     .caller = kRoot,
     .fileOwner = kNobody,
     .oldMode = 06755,
     .newMode = 0755},
};

void PrintTo(const Ownership& value, std::ostream* out) { *out << value.name; }

class Owners : public ::testing::TestWithParam<Ownership> {};

TEST_P(Owners, OfTheOldFileAreKeptWithoutSetIdBits) {
  const Ownership& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the old file another owner";
  }
  ConversionDirectory directory(oneDiveLogbook());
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
    {.name = "RootThroughTheGroupBit",
     .caller = kRoot,
     .fileOwner = kRoot,
     .fileGroup = kRoot,
     .mode = 0464,
     .directoryMode = 0755,
     .replaced = true},
    {.name = "RootThroughTheOthersBit",
     .caller = kRoot,
     .fileOwner = kRoot,
     .fileGroup = kRoot,
     .mode = 0446,
     .directoryMode = 0755,
     .replaced = true},
    {.name = "AGroupMemberThroughTheGroupBit",
     .caller = kOtherUser,
     .fileOwner = kNobody,
     .fileGroup = kOtherUser,
     .mode = 0464,
     .directoryMode = 0755,
     .replaced = true},
    {.name = "AnotherUserThroughTheOthersBit",
     .caller = kOtherUser,
     .fileOwner = kNobody,
     .fileGroup = kNobody,
     .mode = 0446,
     .directoryMode = 0755,
     .replaced = true},
    // The sticky bit keeps other users from another's file, not the
    // directory's owner.
    {.name = "AnotherUsersFileInTheCallersStickyDirectory",
     .caller = kOtherUser,
     .fileOwner = kNobody,
     .fileGroup = kNobody,
     .mode = 0446,
     .directoryMode = 01755,
     .replaced = true},
    // The owner is held to the owner's bits, the others to the others'.
    {.name = "NotTheOwnerThroughTheGroupBit",
     .caller = kOtherUser,
     .fileOwner = kOtherUser,
     .fileGroup = kOtherUser,
     .mode = 0464,
     .directoryMode = 0755,
     .replaced = false},
    {.name = "NotAnotherUserThroughTheGroupBit",
     .caller = kOtherUser,
     .fileOwner = kNobody,
     .fileGroup = kNobody,
     .mode = 0464,
     .directoryMode = 0755,
     .replaced = false},
};

void PrintTo(const WriteAccess& value, std::ostream* out) { *out << value.name; }

class WritableByGroupOrOthers : public ::testing::TestWithParam<WriteAccess> {};

TEST_P(WritableByGroupOrOthers, IsReplacedByWhoeverMayWriteIt) {
  const WriteAccess& case_ = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the old file another owner and group";
  }
  ConversionDirectory directory(oneDiveLogbook());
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
  ConversionDirectory directory(oneDiveLogbook());
  fs::create_hard_link(directory / "dives.udc", directory / "second-name.udc");

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  EXPECT_TRUE(isCompleteDocument(directory.read("dives.udc")));
  EXPECT_EQ(directory.read("second-name.udc"), kOldDocument);
}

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
    {.name = "TheAccessListAndUserAttributesAreKept",
     .caller = kRoot,
     .oldDocument = true,
     .oldAccessList = true,
     .userAttribute = true,
     .defaultList = false,
     .failingSetError = 0,
     .noAttributes = false,
     .exitCode = 0,
     .errors = ""},
    {.name = "TheyAreKeptForAnUnprivilegedOwner",
     .caller = kOtherUser,
     .oldDocument = true,
     .oldAccessList = true,
     .userAttribute = true,
     .defaultList = false,
     .failingSetError = 0,
     .noAttributes = false,
     .exitCode = 0,
     .errors = ""},
    {.name = "AnOldDocumentWithoutAListGetsNoneFromTheDirectory",
     .caller = kRoot,
     .oldDocument = true,
     .oldAccessList = false,
     .userAttribute = false,
     .defaultList = true,
     .failingSetError = 0,
     .noAttributes = false,
     .exitCode = 0,
     .errors = ""},
    {.name = "ANewDocumentGetsWhatTheDirectoryGives",
     .caller = kRoot,
     .oldDocument = false,
     .oldAccessList = false,
     .userAttribute = false,
     .defaultList = true,
     .failingSetError = 0,
     .noAttributes = false,
     .exitCode = 0,
     .errors = ""},
    // Nothing to keep and nothing to take away: the old document is replaced.
    {.name = "OnAFileSystemWithoutAttributesTheOldDocumentIsReplaced",
     .caller = kRoot,
     .oldDocument = true,
     .oldAccessList = false,
     .userAttribute = false,
     .defaultList = false,
     .failingSetError = 0,
     .noAttributes = true,
     .exitCode = 0,
     .errors = ""},
    {.name = "AListThatCannotBeKeptIsRefused",
     .caller = kRoot,
     .oldDocument = true,
     .oldAccessList = true,
     .userAttribute = false,
     .defaultList = false,
     .failingSetError = EOPNOTSUPP,
     .noAttributes = false,
     .exitCode = EOPNOTSUPP,
     .errors = "kolvenbrisander: cannot create \"dives.udc\": system error 95 (Operation not "
               "supported)\n"},
    {.name = "AnAttributeThatMayNotBeKeptIsRefusedWith13",
     .caller = kRoot,
     .oldDocument = true,
     .oldAccessList = false,
     .userAttribute = true,
     .defaultList = false,
     .failingSetError = EPERM,
     .noAttributes = false,
     .exitCode = EACCES,
     .errors = "kolvenbrisander: cannot create \"dives.udc\": system error 1 (Operation not "
               "permitted)\n"},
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
    options.failingCalls = {{SYS_fsetxattr, case_.failingSetError}};
  }
  if (case_.noAttributes) {
    options.failingCalls = {
        {SYS_listxattr, EOPNOTSUPP}, {SYS_flistxattr, EOPNOTSUPP}, {SYS_fremovexattr, EOPNOTSUPP}};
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
  ConversionDirectory directory(oneDiveLogbook());
  const std::string before = directory.describe();
  LaunchOptions options;
  options.failingCalls = {{SYS_linkat, EMLINK}};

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
  ConversionDirectory directory(oneDiveLogbook());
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

}  // namespace
}  // namespace kolvenbrisander::fault
