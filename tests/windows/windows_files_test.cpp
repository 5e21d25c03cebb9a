// The Windows file layer in process: opening, identities, and a document
// that replaces its target only when committed.
#include "platform/windows/windows_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/errors.hpp"
#include "platform/windows/error.hpp"
#include "windows_scratch_directory.hpp"

namespace kolvenbrisander::platform {
namespace {

using test_support::readWholeFile;
using test_support::ScratchDirectory;
using test_support::writeWholeFile;

const std::string kOldDocument = "the old document\r\n";

std::string readAll(InputFile& file) {
  std::string bytes;
  std::uint8_t buffer[7];
  while (const std::size_t got = file.read(buffer)) {
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  return bytes;
}

// The raised SystemError's operation and number, or nothing when none was raised.
template <typename Call>
std::pair<Operation, int> failureOf(Call call) {
  try {
    call();
  } catch (const SystemError& failure) {
    EXPECT_FALSE(failure.reason().empty());
    return {failure.operation(), failure.number()};
  }
  ADD_FAILURE() << "no SystemError raised";
  return {Operation::consoleWrite, 0};
}

TEST(WindowsFiles, OpenFailuresGiveTheWin32Codes) {
  ScratchDirectory scratch;
  ::CreateDirectoryW(L"logs", nullptr);
  const HANDLE logbook =
      ::CreateFileW(L"dives.log", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(logbook, INVALID_HANDLE_VALUE);
  ::CloseHandle(logbook);
  WindowsFileSystem files;
  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {"missing.log", ERROR_FILE_NOT_FOUND},
      // The system would see only "dives.log", which exists: such a name names no file.
      {std::string("dives.log\0x", 11), ERROR_FILE_NOT_FOUND},
      {"no-such-directory\\dives.log", ERROR_PATH_NOT_FOUND},
      {"no-such-directory/dives.log", ERROR_PATH_NOT_FOUND},
      {"logs", ERROR_ACCESS_DENIED},  // a directory is not a logbook
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [operation, number] = failureOf([&] { files.openForReading(c.path); });
    EXPECT_EQ(operation, Operation::open);
    EXPECT_EQ(number, c.number);
  }
}

TEST(WindowsFiles, ReadsALogbookThatAnotherProgramHoldsOpenForWriting) {
  ScratchDirectory scratch;
  ASSERT_TRUE(writeWholeFile(L"dives.log", "0123456789abcdef"));
  const HANDLE writer = ::CreateFileW(L"dives.log", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  WindowsFileSystem files;
  const auto logbook = files.openForReading("dives.log");
  EXPECT_EQ(readAll(*logbook), "0123456789abcdef");
  EXPECT_EQ(logbook->read(std::span<std::uint8_t>{}), 0U);
  ::CloseHandle(writer);
}

TEST(WindowsFiles, IdentityIsTheFileWhateverItsName) {
  ScratchDirectory scratch;
  ::CreateDirectoryW(L"logs", nullptr);
  ASSERT_TRUE(writeWholeFile(L"logs\\dives.log", "a"));
  ASSERT_TRUE(writeWholeFile(L"logs\\other.log", "b"));
  WindowsFileSystem files;
  const FileIdentity opened = files.openForReading("logs\\dives.log")->identity();
  // Names are not case-sensitive and take either separator on Windows: a
  // comparison of names would miss these.
  for (const std::string name : {"logs\\dives.log", "LOGS\\DIVES.LOG", "logs/./dives.log", "logs\\..\\logs\\Dives.Log"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.identify(name), opened);
  }
  EXPECT_NE(files.identify("logs\\other.log"), opened);
  EXPECT_EQ(files.identify("logs\\missing.log"), std::nullopt);
  EXPECT_EQ(files.identify("missing\\dives.log"), std::nullopt);
}

TEST(WindowsFiles, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
  ScratchDirectory scratch;
  ::CreateDirectoryW(L"out", nullptr);
  ASSERT_TRUE(writeWholeFile(L"out\\dives.udc", kOldDocument));
  WindowsFileSystem files;
  auto document = files.create("out\\dives.udc");
  document->write("<profile udcf=\"1\">\r\n");
  // Until the commit the bytes are in a temporary file beside the target.
  EXPECT_EQ(ScratchDirectory::names(L"out").size(), 2U);
  EXPECT_EQ(ScratchDirectory::names(L".").size(), 1U);
  EXPECT_EQ(readWholeFile(L"out\\dives.udc"), kOldDocument);
  document->write("</profile>\r\n");
  document->commit();
  document.reset();
  EXPECT_EQ(readWholeFile(L"out\\dives.udc"), "<profile udcf=\"1\">\r\n</profile>\r\n");
  EXPECT_EQ(ScratchDirectory::names(L"out"), std::vector<std::wstring>{L"dives.udc"});
}

TEST(WindowsFiles, AnUncommittedDocumentLeavesTheOldFileAsItWas) {
  ScratchDirectory scratch;
  ASSERT_TRUE(writeWholeFile(L"dives.udc", kOldDocument));
  WindowsFileSystem files;
  {
    auto document = files.create("dives.udc");
    document->write(std::string(100000, 'x'));
  }
  EXPECT_EQ(readWholeFile(L"dives.udc"), kOldDocument);
  EXPECT_EQ(ScratchDirectory::names(), std::vector<std::wstring>{L"dives.udc"});
}

TEST(WindowsFiles, RefusedTargetsAreLeftAsTheyWere) {
  ScratchDirectory scratch;
  ASSERT_TRUE(writeWholeFile(L"locked.udc", kOldDocument));
  ASSERT_TRUE(::SetFileAttributesW(L"locked.udc", FILE_ATTRIBUTE_READONLY));
  ::CreateDirectoryW(L"folder.udc", nullptr);
  WindowsFileSystem files;
  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {"locked.udc", ERROR_ACCESS_DENIED},
      {"folder.udc", ERROR_ACCESS_DENIED},
      {"no-such-directory\\dives.udc", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [operation, number] = failureOf([&] { files.create(c.path); });
    EXPECT_EQ(operation, Operation::create);
    EXPECT_EQ(number, c.number);
  }
  EXPECT_EQ(readWholeFile(L"locked.udc"), kOldDocument);
  std::vector<std::wstring> left = ScratchDirectory::names();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"folder.udc", L"locked.udc"}));
}

TEST(WindowsFiles, NamesAreUtf8AndReachTheSystemAsUnicode) {
  ScratchDirectory scratch;
  ASSERT_TRUE(writeWholeFile(L"Tauchg\u00e4nge \u00d6sterreich.log", "logbook"));
  WindowsFileSystem files;
  EXPECT_EQ(readAll(*files.openForReading("Tauchgänge Österreich.log")), "logbook");
  auto document = files.create("Tauchgänge Österreich.udc");
  document->write("document");
  document->commit();
  EXPECT_EQ(readWholeFile(L"Tauchg\u00e4nge \u00d6sterreich.udc"), "document");
}

TEST(WindowsFiles, DirectoryPartEndsAtTheLastSeparatorOrDrive) {
  struct Case {
    std::wstring_view path;
    std::wstring_view directory;
  };
  const Case cases[] = {
      {L"dives.udc", L""},
      {L"C:dives.udc", L"C:"},
      {L"C:\\V1.0\\TAUCH.udc", L"C:\\V1.0\\"},
      {L"..\\LOGS/TAUCH.udc", L"..\\LOGS/"},
      {L"logs/a\\b.udc", L"logs/a\\"},
      {L"\\\\server\\share\\dives.udc", L"\\\\server\\share\\"},
      {L"1:dives.udc", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryPart(c.path), c.directory) << std::string(c.path.begin(), c.path.end());
  }
}

TEST(WindowsFiles, ADriveRelativeTargetGetsItsTemporaryFileOnThatDrive) {
  ScratchDirectory scratch;
  wchar_t current[MAX_PATH + 1];
  ::GetCurrentDirectoryW(MAX_PATH + 1, current);
  const std::string drive(1, static_cast<char>(current[0]));
  WindowsFileSystem files;
  auto document = files.create(drive + ":dives.udc");  // the current directory of that drive
  document->write("document");
  EXPECT_EQ(ScratchDirectory::names().size(), 1U);
  document->commit();
  EXPECT_EQ(readWholeFile(L"dives.udc"), "document");
}

TEST(WindowsFiles, BothDiskFullCodesMeanAFullMedium) {
  struct Case {
    DWORD error;
    bool mediumFull;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, true},
      {ERROR_HANDLE_DISK_FULL, true},
      {ERROR_ACCESS_DENIED, false},
      {ERROR_WRITE_FAULT, false},
  };
  for (const Case& c : cases) {
    const SystemError failure = windowsError(Operation::write, "dives.udc", c.error);
    EXPECT_EQ(failure.mediumFull(), c.mediumFull) << c.error;
    EXPECT_EQ(failure.number(), static_cast<int>(c.error));
    EXPECT_EQ(failure.reason(), describeWindowsError(c.error));
  }
}

}  // namespace
}  // namespace kolvenbrisander::platform
