// The Windows file layer in process: opening, identities, and a document
// that replaces its target only when committed.
#include "platform/windows/windows_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/windows/error.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"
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
  const HANDLE logbook = ::CreateFileW(L"dives.log", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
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
      // Here the system would see an empty name, and answer that no such path exists.
      {std::string("\0dives.log", 10), ERROR_FILE_NOT_FOUND},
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

TEST(WindowsFiles, ReadsALogbookThatAnotherProgramHoldsOpen) {
  struct Case {
    const char* holder;
    DWORD access;
    DWORD sharing;
  };
  const Case cases[] = {
      {"a writer", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {"a program with delete access", GENERIC_READ | DELETE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    ScratchDirectory scratch;
    ASSERT_TRUE(writeWholeFile(L"dives.log", "0123456789abcdef"));
    const HANDLE holder =
        ::CreateFileW(L"dives.log", c.access, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    WindowsFileSystem files;
    try {
      const auto logbook = files.openForReading("dives.log");
      EXPECT_EQ(readAll(*logbook), "0123456789abcdef");
      EXPECT_EQ(logbook->read(std::span<std::uint8_t>{}), 0U);
    } catch (const SystemError& failure) {
      ADD_FAILURE() << failure.number() << " " << failure.reason();
    }
    ::CloseHandle(holder);
  }
}

// The last time the file was written, in the system's 100 ns steps.
std::uint64_t lastWriteTime(const wchar_t* name) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  EXPECT_TRUE(::GetFileAttributesExW(name, GetFileExInfoStandard, &attributes));
  return (static_cast<std::uint64_t>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
         attributes.ftLastWriteTime.dwLowDateTime;
}

// A document open in a reader is taken on when the reader lets others delete
// it, as the move on commit does, and refused at once, before any work, when
// it does not. The old document is never opened for writing to find out: a
// reader that bars writers but not deletion does not stand in the way, and
// a refused document keeps its bytes and its last-write time.
TEST(WindowsFiles, ATargetHeldOpenIsRefusedOnlyWhenItsHolderBarsDeletion) {
  struct Case {
    DWORD sharing;
    int number;  // 0: replaced
  };
  const Case cases[] = {
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
      {FILE_SHARE_READ | FILE_SHARE_DELETE, 0},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
      {FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sharing);
    ScratchDirectory scratch;
    ASSERT_TRUE(writeWholeFile(L"dives.udc", kOldDocument));
    const std::uint64_t written = lastWriteTime(L"dives.udc");
    const HANDLE reader =
        ::CreateFileW(L"dives.udc", GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    WindowsFileSystem files;
    if (c.number == 0) {
      try {
        auto document = files.create("dives.udc");
        document->write("document");
        EXPECT_EQ(readWholeFile(L"dives.udc"), kOldDocument);
        EXPECT_EQ(lastWriteTime(L"dives.udc"), written);
        // Whether a file still open may be moved over is the system's
        // affair (Wine refuses it); once the reader has let go, it is.
        ::CloseHandle(reader);
        document->commit();
      } catch (const SystemError& failure) {
        ADD_FAILURE() << failure.number() << " " << failure.reason();
      }
      EXPECT_EQ(readWholeFile(L"dives.udc"), "document");
    } else {
      const auto [operation, number] = failureOf([&] { files.create("dives.udc"); });
      EXPECT_EQ(operation, Operation::create);
      EXPECT_EQ(number, c.number);
      ::CloseHandle(reader);
      EXPECT_EQ(readWholeFile(L"dives.udc"), kOldDocument);
      EXPECT_EQ(lastWriteTime(L"dives.udc"), written);
    }
    EXPECT_EQ(ScratchDirectory::names(), std::vector<std::wstring>{L"dives.udc"});
  }
}

TEST(WindowsFiles, IdentityIsTheFileWhateverItsName) {
  ScratchDirectory scratch;
  ::CreateDirectoryW(L"logs", nullptr);
  ASSERT_TRUE(writeWholeFile(L"logs\\dives.log", "a"));
  ASSERT_TRUE(writeWholeFile(L"logs\\other.log", "b"));
  WindowsFileSystem files;
  // The logbook stays open while other names are examined, as in a run.
  const auto logbook = files.openForReading("logs\\dives.log");
  const FileIdentity opened = logbook->identity();
  // Names are not case-sensitive and take either separator on Windows: a
  // comparison of names would miss these.
  for (const std::string name :
       {"logs\\dives.log", "LOGS\\DIVES.LOG", "logs/./dives.log", "logs\\..\\logs\\Dives.Log"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.identify(name), opened);
  }
  EXPECT_NE(files.identify("logs\\other.log"), opened);
  EXPECT_EQ(files.identify("logs\\missing.log"), std::nullopt);
  EXPECT_EQ(files.identify("missing\\dives.log"), std::nullopt);
  EXPECT_EQ(files.identify(std::string("logs\\dives.log\0x", 16)), std::nullopt);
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

// What the system is asked to do with the document: its bytes flushed to the
// disk, all of them, before it takes the target's name, and the move itself
// written through.
TEST(WindowsFiles, CommitFlushesTheWholeDocumentBeforeAWrittenThroughMove) {
  ScratchDirectory scratch;
  ASSERT_TRUE(writeWholeFile(L"dives.udc", kOldDocument));
  const std::string content(70000, 'x');
  std::vector<std::string> calls;
  DocumentCalls recording;
  recording.flushFileBuffers = [&calls](HANDLE file) {
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file, &size);
    BY_HANDLE_FILE_INFORMATION information{};
    ::GetFileInformationByHandle(file, &information);
    calls.push_back("flush " + std::to_string(information.nFileIndexLow) + " of " +
                    std::to_string(size.QuadPart));
    return ::FlushFileBuffers(file);
  };
  recording.moveFileEx = [&calls](const wchar_t* from, const wchar_t* to, DWORD flags) {
    const HANDLE file =
        ::CreateFileW(from, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    calls.push_back("move " + std::to_string(information.nFileIndexLow) + " to " + toUtf8(to) +
                    ((flags & MOVEFILE_REPLACE_EXISTING) != 0 ? " replacing" : "") +
                    ((flags & MOVEFILE_WRITE_THROUGH) != 0 ? " written through" : ""));
    return ::MoveFileExW(from, to, flags);
  };
  WindowsFileSystem files(recording);
  auto document = files.create("dives.udc");
  document->write(content.substr(0, 1000));
  document->write(content.substr(1000));
  EXPECT_TRUE(calls.empty());
  document->commit();
  document.reset();
  EXPECT_EQ(readWholeFile(L"dives.udc"), content);
  const auto identity = files.identify("dives.udc");
  ASSERT_TRUE(identity.has_value());
  const std::string index = std::to_string(static_cast<DWORD>(identity->file));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "flush " + index + " of 70000",
                       "move " + index + " to dives.udc replacing written through"}));
}

// A temporary file left by an earlier run, under the name this document
// would take, is neither overwritten nor in the way.
TEST(WindowsFiles, ATemporaryNameThatIsTakenIsLeftAloneAndAnotherTried) {
  ScratchDirectory scratch;
  DocumentCalls fixedStamp;
  fixedStamp.temporaryStamp = [] { return DWORD{0x1234}; };
  WindowsFileSystem files(fixedStamp);
  std::wstring firstName;
  {
    auto document = files.create("dives.udc");
    const std::vector<std::wstring> names = ScratchDirectory::names();
    ASSERT_EQ(names.size(), 1U);
    firstName = names.front();
  }
  const std::string stale = "another run's document";
  ASSERT_TRUE(writeWholeFile(firstName, stale));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "committed" : "abandoned");
    try {
      auto document = files.create("dives.udc");
      document->write("document");
      EXPECT_EQ(readWholeFile(firstName), stale);
      if (run == 0) {
        document->commit();
      }
    } catch (const SystemError& failure) {
      ADD_FAILURE() << failure.number() << " " << failure.reason();
    }
    EXPECT_EQ(readWholeFile(firstName), stale);
    EXPECT_EQ(readWholeFile(L"dives.udc"), "document");
    std::vector<std::wstring> left = ScratchDirectory::names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::wstring>{L"dives.udc", firstName}));  // "~" sorts last
  }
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

// The temporary name "~NAME.XXXXXXXX.tmp" is 14 units longer than the
// target's: from 242 units (or UTF-8 bytes) on it must be cut to fit the file
// system's 255.
TEST(WindowsFiles, NamesUpToTheFileSystemsLimitAreReplaced) {
  struct Case {
    const char* what;
    std::wstring name;
  };
  const Case cases[] = {
      {"241 units, the temporary name whole", std::wstring(237, L'a') + L".udc"},
      {"242 units", std::wstring(238, L'b') + L".udc"},
      {"the longest", std::wstring(251, L'c') + L".udc"},
      // A surrogate pair where the cut would split it, counted in units or
      // in bytes: it goes whole or not at all.
      {"a pair at the cut in units", std::wstring(240, L'd') + L"\U0001F41F" + L"eeeeee.udc"},
      {"a pair at the cut in bytes", std::wstring(236, L'd') + L"\U0001F41F" + L"eeeeee.udc"},
      // 124 units, but 244 bytes where names are stored as UTF-8 (Wine on Linux).
      {"umlauts", std::wstring(120, L'\u00e4') + L".udc"},
      // 84 units, 244 bytes: three bytes to each of these characters.
      {"CJK characters", std::wstring(80, L'\u6f5c') + L".udc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    ASSERT_TRUE(writeWholeFile(c.name, kOldDocument));
    WindowsFileSystem files;
    auto document = files.create(toUtf8(c.name));
    document->write("document");
    for (const std::wstring& name : ScratchDirectory::names()) {
      EXPECT_LE(name.size(), 255U);
      EXPECT_EQ(toWide(toUtf8(name)), name) << "not a whole UTF-16 text";
    }
    EXPECT_EQ(ScratchDirectory::names().size(), 2U);
    document->commit();
    document.reset();
    EXPECT_EQ(readWholeFile(c.name), "document");
    EXPECT_EQ(ScratchDirectory::names(), std::vector<std::wstring>{c.name});
  }
}

// The break flag is the process's for good once set, so this runs in a
// process of its own (a death test re-runs this program for it).
TEST(WindowsFilesBreakDeathTest, ABreakDuringTheFinalFlushAbandonsTheDocument) {
  EXPECT_EXIT(
      {
        ScratchDirectory scratch;
        writeWholeFile(L"dives.udc", kOldDocument);
        // The system's control handler, on its own thread, while the flush runs.
        DocumentCalls calls;
        calls.flushFileBuffers = [](HANDLE file) {
          onConsoleControl(CTRL_C_EVENT);
          return ::FlushFileBuffers(file);
        };
        WindowsFileSystem files(calls);
        auto document = files.create("dives.udc");
        document->write("the new document\r\n");
        bool broken = false;
        try {
          document->commit();
        } catch (const UserBreak&) {
          broken = true;
        }
        document.reset();
        const bool unchanged = readWholeFile(L"dives.udc") == kOldDocument;
        const bool nothingLeft =
            ScratchDirectory::names() == std::vector<std::wstring>{L"dives.udc"};
        std::exit(broken && unchanged && nothingLeft ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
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
      {std::string("locked.udc\0x", 12), ERROR_FILE_NOT_FOUND},  // names no file
      {std::string("\0locked.udc", 11), ERROR_FILE_NOT_FOUND},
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
      {L"A:dives.udc", L"A:"},
      {L"Z:dives.udc", L"Z:"},
      {L"a:dives.udc", L"a:"},
      {L"z:dives.udc", L"z:"},
      {L"@:dives.udc", L""},
      {L"[:dives.udc", L""},
      {L"`:dives.udc", L""},
      {L"{:dives.udc", L""},
      {L"C:", L"C:"},
      {L"C", L""},
      {L"CD:dives.udc", L""},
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
