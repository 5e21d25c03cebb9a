// A good run over an existing document: the new document's data is on the
// disk before it takes the old one's name, and it keeps the old one's
// permission bits, being private until it has them. A sync that fails puts
// nothing in place.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {
namespace {

std::string octal(mode_t mode) {
  std::ostringstream text;
  text << '0' << std::oct << mode;
  return text.str();
}

struct stat statusOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    ADD_FAILURE() << path << ": " << std::strerror(errno);
  }
  return info;
}

// One line of the log the preloaded file_operation_log library writes.
struct FileOperation {
  std::string kind;  // "create", "sync", "name" or "close"
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::string detail;  // the new path for "name", the permission bits for "create"

  bool concerns(const struct stat& file) const {
    return device == static_cast<std::uintmax_t>(file.st_dev) &&
           inode == static_cast<std::uintmax_t>(file.st_ino);
  }
};

std::vector<FileOperation> readOperations(const std::filesystem::path& log) {
  std::vector<FileOperation> operations;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    FileOperation operation;
    fields >> operation.kind >> operation.device >> operation.inode;
    std::getline(fields >> std::ws, operation.detail);
    operations.push_back(operation);
  }
  return operations;
}

// Runs the program with the library that logs its syncs and renames.
Outcome runLoggingFileOperations(const ScratchDirectory& directory,
                                 const std::filesystem::path& log, LaunchOptions options = {}) {
  preloadFileOperationLibrary(options);
  options.environment.push_back("KOLVEN_FILE_OPERATION_LOG=" + log.string());
  return runProgram(directory.path(), "dives\n", options);
}

// A crash or power cut just after the rename must find the new document's
// data, not an empty file, under the name: the sync has to come first; and
// the rename itself is made durable by a sync of the directory.
TEST(ReplacedDocument, IsSyncedBeforeItTakesTheName) {
  ConversionDirectory directory(oneDiveLogbook());
  ScratchDirectory logHome;

  const Outcome outcome = runLoggingFileOperations(directory, logHome / "operations");
  ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
  ASSERT_NE(directory.read("dives.udc"), kOldDocument);
  const struct stat document = statusOf(directory / "dives.udc");

  const std::vector<FileOperation> operations = readOperations(logHome / "operations");
  std::string log;
  for (const FileOperation& operation : operations) {
    log += operation.kind + " " + std::to_string(operation.inode) + " " + operation.detail + "\n";
  }
  log += "(dives.udc is inode " + std::to_string(document.st_ino) + ")";

  // The file may have had a temporary name first; what counts is the call
  // that gave it the document's name.
  const auto named = std::find_if(operations.begin(), operations.end(), [&](const auto& operation) {
    return operation.kind == "name" && operation.concerns(document) &&
           std::filesystem::path(operation.detail).filename() == "dives.udc";
  });
  ASSERT_NE(named, operations.end())
      << "the document's file was never renamed or linked into place:\n"
      << log;
  EXPECT_TRUE(std::any_of(operations.begin(), named,
                          [&](const auto& operation) {
                            return operation.kind == "sync" && operation.concerns(document);
                          }))
      << "the document took its name before its data was synced:\n"
      << log;
  // And the new name itself must survive: the directory is synced after it.
  const struct stat folder = statusOf(directory.path());
  EXPECT_TRUE(std::any_of(named, operations.end(),
                          [&](const auto& operation) {
                            return operation.kind == "sync" && operation.concerns(folder);
                          }))
      << "the directory was not synced after the document took its name:\n"
      << log << " (the directory is inode " << folder.st_ino << ")";
}

// A process killed between the naming of its unnamed temporary file and the
// rename leaves that name behind: nothing but the rename comes between the
// two, and the file is closed only after it.
TEST(ReplacedDocument, TakesItsNameRightAfterTheTemporaryOne) {
  ConversionDirectory directory(oneDiveLogbook());
  ScratchDirectory logHome;

  const Outcome outcome = runLoggingFileOperations(directory, logHome / "operations");
  ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
  const struct stat document = statusOf(directory / "dives.udc");
  const std::vector<FileOperation> operations = readOperations(logHome / "operations");
  std::vector<std::string> ofTheDocument;
  for (const FileOperation& operation : operations) {
    if (operation.concerns(document)) {
      const bool final = std::filesystem::path(operation.detail).filename() == "dives.udc";
      ofTheDocument.push_back(operation.kind + (operation.kind != "name" ? ""
                                                : final                  ? " dives.udc"
                                                                         : " temporary"));
    }
  }
  EXPECT_EQ(ofTheDocument, (std::vector<std::string>{"create", "sync", "name temporary",
                                                     "name dives.udc", "close"}));
}

// Sets the process's file mode creation mask, which the program inherits,
// for as long as it lives.
class FileCreationMask {
 public:
  explicit FileCreationMask(mode_t mask) : before_(::umask(mask)) {}
  ~FileCreationMask() { ::umask(before_); }
  FileCreationMask(const FileCreationMask&) = delete;
  FileCreationMask& operator=(const FileCreationMask&) = delete;

 private:
  mode_t before_;
};

// Another user may open a temporary file that has a name for as long as its
// mode lets them: a replacement's is created private, and has the old
// document's mode only once it is written; a new document's is created as
// any new file, under the umask. Unnamed temporaries are made the same way.
TEST(ReplacedDocument, ItsTemporaryFileIsCreatedPrivate) {
  const FileCreationMask mask(022);
  for (const bool oldDocument : {true, false}) {
    for (const bool unnamedFiles : {true, false}) {
      SCOPED_TRACE(std::string(oldDocument ? "over an old document" : "new") +
                   (unnamedFiles ? "" : ", named temporary file"));
      ScratchDirectory directory;
      ScratchDirectory logHome;
      directory.write("dives.log", oneDiveLogbook());
      if (oldDocument) {
        directory.write("dives.udc", kOldDocument);
        ASSERT_EQ(::chmod((directory / "dives.udc").c_str(), 0644), 0) << std::strerror(errno);
      }
      LaunchOptions options;
      options.refuseUnnamedFiles = !unnamedFiles;
      const Outcome outcome = runLoggingFileOperations(directory, logHome / "operations", options);
      ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
      const struct stat document = statusOf(directory / "dives.udc");
      EXPECT_EQ(octal(document.st_mode & 07777), "0644");

      std::vector<std::string> created;
      for (const FileOperation& operation : readOperations(logHome / "operations")) {
        if (operation.kind == "create" && operation.concerns(document)) {
          created.push_back(operation.detail);
        }
      }
      EXPECT_EQ(created, std::vector<std::string>{oldDocument ? "0600" : "0644"});
    }
  }
}

// A disk that reports it could not keep the data: the run fails with the
// disk's error, and the document neither replaces the old one nor is left
// anywhere, with either kind of temporary file.
TEST(ReplacedDocument, IsNotPutInPlaceWhenItsSyncFails) {
  const struct {
    int error;
    int exitCode;
  } cases[] = {{EIO, EIO}, {ENOSPC, 101}, {EDQUOT, 101}};
  for (const auto& c : cases) {
    for (const bool oldDocument : {true, false}) {
      for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(std::string(std::strerror(c.error)) +
                     (oldDocument ? ", over an old document" : ", new") +
                     (unnamedFiles ? "" : ", named temporary file"));
        ConversionDirectory directory(oneDiveLogbook(),
                                      oldDocument ? OldDocument::udc : OldDocument::none);
        ScratchDirectory logHome;
        const std::string before = directory.describe();
        LaunchOptions options;
        options.refuseUnnamedFiles = !unnamedFiles;
        options.environment = {"KOLVEN_FAILED_SYNC_ERROR=" + std::to_string(c.error)};
        const Outcome outcome =
            runLoggingFileOperations(directory, logHome / "operations", options);

        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE(endsWithRuntimeError(outcome.output, c.exitCode)) << describe(outcome);
        EXPECT_EQ(outcome.errors, std::string("kolvenbrisander: cannot write \"dives.udc\": ") +
                                      std::strerror(c.error) + "\n");
        EXPECT_EQ(directory.describe(), before);
      }
    }
  }
}

TEST(ReplacedDocument, KeepsItsPermissionBits) {
  for (const mode_t mode : {0600, 0640}) {
    ConversionDirectory directory(oneDiveLogbook());
    ASSERT_EQ(::chmod((directory / "dives.udc").c_str(), mode), 0) << std::strerror(errno);

    const Outcome outcome = runProgram(directory.path(), "dives\n");
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(directory.read("dives.udc").starts_with("<profile udcf=\"1\">\r\n<!-- Conversion"));
    EXPECT_EQ(octal(statusOf(directory / "dives.udc").st_mode & 07777), octal(mode));
  }
}

}  // namespace
}  // namespace kolvenbrisander::fault
