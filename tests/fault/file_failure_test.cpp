// Files that cannot be opened or replaced: each failure ends the run with the
// system's error number, says what failed, and changes nothing on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr std::string_view kNotFound = "\n File doesn't exist ! Please check filename !\n\n";

void setMode(const std::filesystem::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

struct FileFailure {
  const char* name;
  std::string_view typed;  // the name typed at the prompt
  void (*prepare)(const ScratchDirectory&);
  bool unprivileged;
  int exitCode;
  // Failures before the conversion starts show the not-found text; later
  // ones end with the run-time error report.
  bool notFoundText;
  std::string diagnostic;
};

// A logbook name longer than the file system takes: the system's words for
// the logbook, not those for a document name too long.
const std::string kOverlongName(300, 'l');

const FileFailure kFailures[] = {
    {.name = "MissingLogbook",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) { directory.write("dives.udc", kOldDocument); },
     .unprivileged = false,
     .exitCode = ENOENT,
     .notFoundText = true,
     .diagnostic = "kolvenbrisander: cannot open \"dives.log\": No such file or directory\n"},
    // A name with a NUL byte names no file: the system would see only the
    // part before it and convert another logbook than the one typed. The
    // line on standard error shows the byte, as "\0".
    {.name = "TypedNameHoldsANulByte",
     .typed = "dives.log\0x"sv,
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           directory.write("dives.udc", kOldDocument);
         },
     .unprivileged = false,
     .exitCode = ENOENT,
     .notFoundText = true,
     .diagnostic = "kolvenbrisander: cannot open \"dives.log\\0x\": No such file or directory\n"s},
    {.name = "LogbookNameOverTheSystemsLimit",
     .typed = kOverlongName,
     .prepare =
         [](const ScratchDirectory& directory) { directory.write("dives.udc", kOldDocument); },
     .unprivileged = false,
     .exitCode = ENAMETOOLONG,
     .notFoundText = true,
     .diagnostic =
         "kolvenbrisander: cannot open \"" + kOverlongName + ".log\": File name too long\n"},
    {.name = "LogbookIsADirectory",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           std::filesystem::create_directory(directory / "dives.log");
           directory.write("dives.log/inside", "a file in the directory");
           directory.write("dives.udc", kOldDocument);
         },
     .unprivileged = false,
     .exitCode = EISDIR,
     .notFoundText = true,
     .diagnostic = "kolvenbrisander: cannot open \"dives.log\": Is a directory\n"},
    {.name = "DocumentIsADirectory",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           std::filesystem::create_directory(directory / "dives.udc");
           directory.write("dives.udc/inside", kOldDocument);
         },
     .unprivileged = false,
     .exitCode = EISDIR,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: cannot create \"dives.udc\": Is a directory\n"},
    // Refused by design even when the system would let the user write it.
    {.name = "ReadOnlyDocument",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           directory.write("dives.udc", kOldDocument);
           setMode(directory / "dives.udc", 0444);
         },
     .unprivileged = false,
     .exitCode = EACCES,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: cannot create \"dives.udc\": Permission denied\n"},
    {.name = "ReadOnlyFifo",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           ASSERT_EQ(::mkfifo((directory / "dives.udc").c_str(), 0444), 0) << std::strerror(errno);
         },
     .unprivileged = false,
     .exitCode = EACCES,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: cannot create \"dives.udc\": Permission denied\n"},
    {.name = "DirectoryNotWritable",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           setMode(directory / "dives.log", 0644);
           setMode(directory.path(), 0755);
         },
     .unprivileged = true,
     .exitCode = EACCES,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: cannot create \"dives.udc\": Permission denied\n"},
    // The document itself could be written, but it is replaced through a new
    // file beside it, which the directory does not allow.
    {.name = "DirectoryNotWritableOverAWritableDocument",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           directory.write("dives.udc", kOldDocument);
           setMode(directory / "dives.log", 0644);
           setMode(directory / "dives.udc", 0666);
           setMode(directory.path(), 0755);
         },
     .unprivileged = true,
     .exitCode = EACCES,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: cannot create \"dives.udc\": Permission denied\n"},
    // The document would replace the logbook being read: through a link, a
    // second name of the same file, and when the typed name is the document's own.
    {.name = "DocumentIsALinkToTheLogbook",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           std::filesystem::create_symlink("dives.log", directory / "dives.udc");
         },
     .unprivileged = false,
     .exitCode = EINVAL,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: \"dives.udc\" is the logbook itself and is not overwritten\n"},
    {.name = "DocumentIsASecondNameOfTheLogbook",
     .typed = "dives",
     .prepare =
         [](const ScratchDirectory& directory) {
           directory.write("dives.log", oneDiveLogbook());
           std::filesystem::create_hard_link(directory / "dives.log", directory / "dives.udc");
         },
     .unprivileged = false,
     .exitCode = EINVAL,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: \"dives.udc\" is the logbook itself and is not overwritten\n"},
    {.name = "TypedNameIsTheDocument",
     .typed = "dives.udc",
     .prepare =
         [](const ScratchDirectory& directory) { directory.write("dives.udc", oneDiveLogbook()); },
     .unprivileged = false,
     .exitCode = EINVAL,
     .notFoundText = false,
     .diagnostic = "kolvenbrisander: \"dives.udc\" is the logbook itself and is not overwritten\n"},
};

class FileFailures : public ::testing::TestWithParam<FileFailure> {};

TEST_P(FileFailures, EndWithTheSystemErrorAndChangeNothing) {
  const FileFailure& failure = GetParam();
  ScratchDirectory directory;
  failure.prepare(directory);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  LaunchOptions options;
  options.unprivileged = failure.unprivileged;
  // The build tree may lie where nobody cannot reach; a copy in a directory
  // open to all can always be started.
  std::optional<ScratchDirectory> programHome;
  if (failure.unprivileged) {
    programHome.emplace();
    setMode(programHome->path(), 0755);
    options.program = *programHome / "kolvenbrisander";
    std::filesystem::copy_file(programUnderTest(), *options.program);
  }
  RunningProgram program(directory.path(), options);
  if (program.launchError() != 0) {
    GTEST_SKIP() << "cannot start the program as the unprivileged user nobody ("
                 << std::strerror(program.launchError())
                 << "); root may write any directory, so this case needs another user";
  }
  program.type(std::string(failure.typed) + "\n");
  const Outcome outcome = program.finish();

  EXPECT_EQ(outcome.exitCode, failure.exitCode) << describe(outcome);
  if (failure.notFoundText) {
    EXPECT_TRUE(outcome.output.ends_with(kNotFound)) << describe(outcome);
  } else {
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, failure.exitCode)) << describe(outcome);
  }
  EXPECT_EQ(outcome.errors, failure.diagnostic);
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, FileFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Every line on standard error is wholly in the run's language: the
// program's own words for the system errors a user meets, and for any other
// the system's words with the error's number. The real program, with the
// error that the system gives (a missing logbook, a directory) or that a
// failed sync of the document is made to give.
TEST(PlainWords, SayTheSystemErrorInTheRunsLanguage) {
  const std::string other = std::strerror(ENXIO);
  const struct {
    int error;  // 0: the logbook is missing; -1: it is a directory
    int exitCode;
    std::string german;
    std::string english;
  } cases[] = {
      {0, ENOENT, "Datei oder Verzeichnis nicht gefunden", "No such file or directory"},
      {-1, EISDIR, "es ist ein Verzeichnis", "Is a directory"},
      {EACCES, EACCES, "Zugriff verweigert", "Permission denied"},
      {EROFS, EROFS, "das Dateisystem ist nur lesbar", "Read-only file system"},
      {ENOSPC, 101, "auf dem Datentr\xC3\xA4ger ist kein Platz mehr", "No space left on device"},
      {EDQUOT, 101, "das Speicherkontingent (Quota) ist ersch\xC3\xB6pft", "Disk quota exceeded"},
      {EIO, EIO, "Ein-/Ausgabefehler", "Input/output error"},
      {EFBIG, EFBIG, "die Datei ist zu gro\xC3\x9F", "File too large"},
      {EBUSY, EBUSY, "das Ger\xC3\xA4t oder die Datei ist belegt", "Device or resource busy"},
      {ENXIO, ENXIO, "Systemfehler 6 (" + other + ")", "system error 6 (" + other + ")"},
      // EPERM ends as every refusal to write (13), but shows its own number.
      {EPERM, EACCES, "Systemfehler 1 (Operation not permitted)",
       "system error 1 (Operation not permitted)"},
  };
  for (const auto& c : cases) {
    for (const bool german : {true, false}) {
      SCOPED_TRACE(c.english + (german ? ", German" : ", English"));
      ConversionDirectory directory(oneDiveLogbook());
      LaunchOptions options;
      options.arguments = german ? std::vector<std::string>{} : std::vector<std::string>{"-e"};
      if (c.error == 0) {
        std::filesystem::remove(directory / "dives.log");
      } else if (c.error == -1) {
        std::filesystem::remove(directory / "dives.log");
        std::filesystem::create_directory(directory / "dives.log");
      } else {
        preloadFileOperationLibrary(options);
        options.environment.push_back("KOLVEN_FAILED_SYNC_ERROR=" + std::to_string(c.error));
      }
      const std::string before = directory.describe();
      const Outcome outcome = runProgram(directory.path(), "dives\n", options);

      EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
      const bool opening = c.error <= 0;
      const std::string expected =
          german ? "kolvenbrisander: \"dives." + std::string(opening ? "log" : "udc") +
                       "\" kann nicht " +
                       (opening ? "ge\xC3\xB6"
                                  "ffnet"
                                : "geschrieben") +
                       " werden: " + c.german + "\n"
                 : "kolvenbrisander: cannot " + std::string(opening ? "open" : "write") +
                       " \"dives." + (opening ? "log" : "udc") + "\": " + c.english + "\n";
      EXPECT_EQ(outcome.errors, expected);
      EXPECT_EQ(directory.describe(), before);
    }
  }
}

// The document leads to the program's own standard input: the pipe the name
// comes through, by a link to its descriptor, or the file the name is read
// from. Written there it would be lost in the pipe (or fill it and wait for
// ever), or take the place of that file, so it is refused as the logbook is.
struct InputAsDocument {
  const char* name;
  const char* link;       // where dives.udc leads, or null
  const char* inputFile;  // the file of the directory standard input is read from, else a pipe
  bool refused;
};

const InputAsDocument kInputsAsDocuments[] = {
    {.name = "ALinkToProcSelfFd0WhileInputIsAPipe",
     .link = "/proc/self/fd/0",
     .inputFile = nullptr,
     .refused = true},
    {.name = "ALinkToDevStdinWhileInputIsAPipe",
     .link = "/dev/stdin",
     .inputFile = nullptr,
     .refused = true},
    {.name = "TheFileTheNameIsReadFrom",
     .link = nullptr,
     .inputFile = "dives.udc",
     .refused = true},
    {.name = "ALinkToTheFileTheNameIsReadFrom",
     .link = "names.txt",
     .inputFile = "names.txt",
     .refused = true},
    {.name = "AnotherFileTheNameIsReadFromIsNoHindrance",
     .link = nullptr,
     .inputFile = "names.txt",
     .refused = false},
};

void PrintTo(const InputAsDocument& value, std::ostream* out) { *out << value.name; }

class InputsAsDocuments : public ::testing::TestWithParam<InputAsDocument> {};

TEST_P(InputsAsDocuments, AreRefusedAsTheLogbookIsBeforeAnythingIsWritten) {
  const InputAsDocument& input = GetParam();
  ConversionDirectory directory(oneDiveLogbook(), OldDocument::none);
  LaunchOptions options;
  if (input.inputFile != nullptr) {
    directory.write(input.inputFile, "dives\n");
    options.inputFrom = directory / input.inputFile;
  }
  if (input.link != nullptr) {
    std::filesystem::create_symlink(input.link, directory / "dives.udc");
  }
  const std::string before = directory.describe();

  RunningProgram program(directory.path(), options);
  if (input.inputFile == nullptr) {
    program.type("dives\n");
  }
  const Outcome outcome = program.finish();

  if (!input.refused) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(directory.read("dives.udc").ends_with("</profile>\r\n")) << describe(outcome);
    return;
  }
  EXPECT_EQ(outcome.exitCode, EINVAL) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, EINVAL)) << describe(outcome);
  EXPECT_EQ(outcome.errors,
            "kolvenbrisander: \"dives.udc\" is the program's standard input and is not "
            "overwritten\n");
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, InputsAsDocuments, ::testing::ValuesIn(kInputsAsDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvenbrisander::fault
