/*
 * Makes conversions fail in many ways and checks that each ends with the right exit code, the
 * right words and an untouched old document. The causes are a logbook cut short, a document that
 * cannot be created or written, a console that fails, a user break and exhausted memory. The
 * helpers prepare an InMemoryRun with a logbook and an old document; a test then sets the fault,
 * runs, and compares screen, diagnostics and files. The fault has to be set before the run. A
 * commit count of zero shows that no document was put in place.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "driver/driver.hpp"
#include "expected_output.hpp"
#include "in_memory_run.hpp"
#include "logbook_builder.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {
namespace {

using test_support::Dive;
using test_support::InMemoryRun;
using test_support::LogbookBuilder;

using test_support::kOldDocument;

// Holds three dives, two of them with a profile, which is why the diagnostics below say "of 3".
// The profile-less dive in the middle takes the reader through its other path between two ordinary
// records.
std::string twoDiveLogbook() {
  Dive first;
  first.place = "Riff";
  first.samples = test_support::plausibleProfile(30, 20.0, 5);
  Dive second;
  second.hasProfile = false;
  second.skippedBytes = "\x01\x02";
  Dive third;
  third.samples = test_support::plausibleProfile(8, 6.0, 6);
  return LogbookBuilder().add(first).add(second).add(third).build();
}

// The in-memory run of these tests: "dives" typed at the prompt, the logbook
// (the two-dive one unless given) as dives.log, and an old document at
// dives.udc that a failed run must leave as it was.
InMemoryRun prepareRun(const std::string& logbook = twoDiveLogbook()) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = logbook;
  run.files.files["dives.udc"] = kOldDocument;
  // Returned before it has run, so that the caller can still add a fault; the logbook and the old
  // document are plain entries in the run's file map.
  return run;
}

// The command line that chooses the language.
std::vector<std::string> commandLineFor(Language language) {
  // German is the language of an empty command line, so only English needs an argument.
  return language == Language::german ? std::vector<std::string>{} : std::vector<std::string>{"-e"};
}

// A run on the first `length` bytes of a logbook, over an existing document.
InMemoryRun runOnPrefix(const std::string& logbook, std::size_t length,
                        Language language = Language::english) {
  // A length equal to the logbook's size gives the whole logbook, which the tests use for the run
  // that must succeed.
  InMemoryRun run = prepareRun(logbook.substr(0, length));
  run.run(commandLineFor(language));
  return run;
}

// Cuts the logbook at every length from 0 to one byte short of the whole. Each cut must fail,
// which shows that every byte of the logbook is needed, the last one included. The number reported
// is the offset of the first missing byte, and so equals the length of the cut.
TEST(EarlyEnd, EveryCutStopsWith100AndKeepsTheOldDocument) {
  const std::string logbook = twoDiveLogbook();
  for (std::size_t length = 0; length < logbook.size(); ++length) {
    const InMemoryRun run = runOnPrefix(logbook, length);
    // ASSERT ends the test at the first cut that goes wrong; otherwise one mistake would be
    // reported once for each length.
    ASSERT_EQ(run.exitCode, 100) << "cut at " << length;
    EXPECT_TRUE(run.console.screen.ends_with(test_support::expectedRuntimeError(100, length)))
        << "cut at " << length << ":\n"
        << run.console.screen;
    EXPECT_NE(run.console.diagnostics.find("byte offset " + std::to_string(length) + " is missing"),
              std::string::npos)
        << run.console.diagnostics;
    EXPECT_EQ(run.file("dives.udc"), kOldDocument) << "cut at " << length;
    EXPECT_EQ(run.files.commits, 0);
    // The reader may not be handed more bytes than the shortened file holds.
    EXPECT_LE(run.files.bytesDelivered, length);
  }
  // The counterpart to the loop: the same logbook, uncut, converts.
  EXPECT_EQ(runOnPrefix(logbook, logbook.size()).exitCode, 0);
}

// A UDDF run that fails leaves no .uddf and nothing else behind: the old
// document is kept, no other file appears.
TEST(EarlyEnd, EveryCutOfAUddfRunKeepsTheOldDocumentAndLeavesNothingElse) {
  const std::string logbook = twoDiveLogbook();
  for (std::size_t length = 0; length < logbook.size(); ++length) {
    for (const bool oldDocument : {false, true}) {
      InMemoryRun run;
      run.console.input = "dives\n";
      run.files.files["dives.log"] = logbook.substr(0, length);
      if (oldDocument) {
        run.files.files["dives.uddf"] = kOldDocument;
      }
      // The snapshot is taken after the old document is put in. Comparing the whole map afterwards
      // finds a changed document, a new one and a leftover temporary file alike.
      const auto before = run.files.files;
      ASSERT_EQ(run.run({"-e"}, uddf::kDocumentKind), 100) << "cut at " << length;
      EXPECT_EQ(run.files.files, before) << "cut at " << length;
      EXPECT_EQ(run.files.commits, 0);
    }
  }
}

// The address is the offset in hexadecimal with four digits: 20 is 0014 and 100 is 0064. The
// header takes 12 bytes, so offset 5 lies in the header and 20 in the first dive. At offset 20 the
// "reading" line is still open and the report continues it; at offset 100 that line is already
// complete.
TEST(EarlyEnd, ReportStandsWhereTheCursorIsAndTheDiagnosticNamesThePlace) {
  const std::string logbook = twoDiveLogbook();
  const struct {
    std::size_t length;
    Language language;
    std::string screenEnd;
    std::string diagnostic;
  } cases[] = {
      {5, Language::english, " Logbook filename : dives\nRuntime error 100 at 0000:0005.\r\n",
       "kolvenbrisander: the logbook ends early: byte offset 5 is missing (in the file header)\n"},
      {20, Language::english, "   reading    1. dive --- Runtime error 100 at 0000:0014.\r\n",
       "kolvenbrisander: the logbook ends early: byte offset 20 is missing (in dive 1 of 3)\n"},
      {20, Language::german, "   Lese    1. TG --- Runtime error 100 at 0000:0014.\r\n",
       "kolvenbrisander: das Logbuch endet vorzeitig: Byte 20 fehlt (in Tauchgang 1 von 3)\n"},
      // Inside the first profile: the dive's report line was already written.
      {100, Language::english,
       " writing    1. dive profile . . .\nRuntime error 100 at 0000:0064.\r\n",
       "kolvenbrisander: the logbook ends early: byte offset 100 is missing (in dive 1 of 3)\n"},
  };
  for (const auto& c : cases) {
    const InMemoryRun run = runOnPrefix(logbook, c.length, c.language);
    EXPECT_TRUE(run.console.screen.ends_with(c.screenEnd)) << run.console.screen;
    EXPECT_EQ(run.console.diagnostics, c.diagnostic);
  }
}

// A dive without a profile ends at its 0xA0 byte. Without that byte the reader comes to the end of
// the file, after the dive's report line is already on the screen, and the offset reported is the
// shortened file's size.
TEST(EarlyEnd, ANoProfileDiveWithoutA0RunsIntoTheEnd) {
  Dive last;
  last.hasProfile = false;
  std::string logbook = LogbookBuilder().add(last).build();
  logbook.pop_back();  // the closing 0xA0
  const InMemoryRun run = runOnPrefix(logbook, logbook.size());
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_TRUE(run.console.screen.ends_with(
      " no dive profile data !\n" + test_support::expectedRuntimeError(100, logbook.size())));
  EXPECT_EQ(run.file("dives.udc"), kOldDocument);
}

// The capacities let the medium fill up at once, early on, or later in the document; the outcome
// must be the same each time.
TEST(DocumentFailures, FullMediumStopsWith101AndLosesNothing) {
  for (const std::size_t capacity : {0u, 100u, 3000u}) {
    InMemoryRun run = prepareRun();
    run.files.documentCapacity = capacity;
    EXPECT_EQ(run.run({"-e"}), 101) << capacity;
    EXPECT_TRUE(run.console.screen.find("Runtime error 101 at ") != std::string::npos);
    EXPECT_EQ(run.console.diagnostics,
              "kolvenbrisander: cannot write \"dives.udc\": No space left on device\n");
    EXPECT_EQ(run.file("dives.udc"), kOldDocument);
  }
}

// A full medium and a full quota are the same to the user: 101. Any other
// failed write ends with the system's own error number. The line on standard
// error is wholly in the run's language: words of the program's own for the
// errors a user meets, the same on every system, and for any other the
// system's words with the error's number.
TEST(DocumentFailures, AFailedWriteEndsWithItsErrorNumberOr101WhenFull) {
  // Copied into a string because a later strerror call may overwrite the buffer. ENXIO is the one
  // case here without words of the program's own, so its expected text is built from the number
  // and the system's words, in both languages.
  const std::string otherWords = std::strerror(ENXIO);
  const struct {
    int error;
    int exitCode;
    std::string german;
    std::string english;
  } cases[] = {
      {ENOENT, ENOENT, "Datei oder Verzeichnis nicht gefunden", "No such file or directory"},
      {EACCES, EACCES, "Zugriff verweigert", "Permission denied"},
      {EROFS, EROFS, "das Dateisystem ist nur lesbar", "Read-only file system"},
      {ENOSPC, 101, "auf dem Datentr\xC3\xA4ger ist kein Platz mehr", "No space left on device"},
      {EDQUOT, 101, "das Speicherkontingent (Quota) ist ersch\xC3\xB6pft", "Disk quota exceeded"},
      {ENAMETOOLONG, ENAMETOOLONG, "der Dateiname ist zu lang", "File name too long"},
      {EISDIR, EISDIR, "es ist ein Verzeichnis", "Is a directory"},
      {ENOTDIR, ENOTDIR, "ein Teil des Pfades ist kein Verzeichnis", "Not a directory"},
      {EMLINK, EMLINK, "die Datei hat zu viele Links", "Too many links"},
      {ELOOP, ELOOP, "zu viele Ebenen symbolischer Links", "Too many levels of symbolic links"},
      {EIO, EIO, "Ein-/Ausgabefehler", "Input/output error"},
      {EMFILE, EMFILE, "zu viele offene Dateien", "Too many open files"},
      {ENFILE, ENFILE, "zu viele offene Dateien", "Too many open files"},
      {EFBIG, EFBIG, "die Datei ist zu gro\xC3\x9F", "File too large"},
      {EBUSY, EBUSY, "das Ger\xC3\xA4t oder die Datei ist belegt", "Device or resource busy"},
      {EPIPE, EPIPE, "die Pipe wird nicht mehr gelesen", "Broken pipe"},
      {ENXIO, ENXIO, "Systemfehler " + std::to_string(ENXIO) + " (" + otherWords + ")",
       "system error " + std::to_string(ENXIO) + " (" + otherWords + ")"},
  };
  for (const auto& c : cases) {
    for (const Language language : {Language::german, Language::english}) {
      SCOPED_TRACE(std::to_string(c.error) + (language == Language::german ? ", German" : ""));
      InMemoryRun run = prepareRun();
      // The capacity sets where the write fails, and the error number what it fails with.
      run.files.documentCapacity = 3000;
      run.files.documentWriteError = c.error;
      EXPECT_EQ(run.run(commandLineFor(language)), c.exitCode);
      char number[8];
      // The screen shows the exit code with at least three digits: ENOENT, which is 2, appears as
      // 002, while ENOSPC and EDQUOT both appear as 101 instead of their own numbers.
      std::snprintf(number, sizeof number, "%03d", c.exitCode);
      // The report must follow a dive's profile line, which shows that the failure came while
      // dives were being converted and not when the document was created.
      EXPECT_NE(run.console.screen.find(" . . .\nRuntime error " + std::string(number) + " at "),
                std::string::npos)
          << run.console.screen;
      EXPECT_EQ(
          run.console.diagnostics,
          language == Language::german
              ? "kolvenbrisander: \"dives.udc\" kann nicht geschrieben werden: " + c.german + "\n"
              : "kolvenbrisander: cannot write \"dives.udc\": " + c.english + "\n");
      EXPECT_EQ(run.file("dives.udc"), kOldDocument);
    }
  }
}

// Both refusals come after the count line and before the first dive is read, so the address is
// 000C, the end of the 12-byte header.
TEST(DocumentFailures, ReadOnlyTargetAndTheLogbookItselfAreRefused) {
  const struct {
    std::string typed;
    std::string logbookPath;
    bool readOnly;
    int exitCode;
    std::string diagnostic;
  } cases[] = {
      {"dives", "dives.log", true, EACCES,
       "kolvenbrisander: cannot create \"dives.udc\": Permission denied\n"},
      // Typing the document's own name would convert it over itself.
      {"dives.udc", "dives.udc", false, EINVAL,
       "kolvenbrisander: \"dives.udc\" is the logbook itself and is not overwritten\n"},
  };
  for (const auto& c : cases) {
    InMemoryRun run;
    run.console.input = c.typed + "\n";
    run.files.files[c.logbookPath] = twoDiveLogbook();
    // In the second case the document's path is the logbook's path, so the entry must stay a
    // logbook; writing the old document there would replace the input.
    run.files.files["dives.udc"] = c.logbookPath == "dives.udc" ? twoDiveLogbook() : kOldDocument;
    if (c.readOnly) {
      run.files.readOnly.insert("dives.udc");
    }
    const std::string before = *run.file("dives.udc");
    EXPECT_EQ(run.run({"-e"}), c.exitCode);
    // The zeros bring the code to three digits, 13 to "013"; this works for codes below 100, which
    // both cases have.
    EXPECT_TRUE(run.console.screen.ends_with(" dives are stored.\nRuntime error " +
                                             std::string(c.exitCode < 10 ? "00" : "0") +
                                             std::to_string(c.exitCode) + " at 0000:000C.\r\n"))
        << run.console.screen;
    EXPECT_EQ(run.console.diagnostics, c.diagnostic);
    EXPECT_EQ(run.file("dives.udc"), before);
  }
}

// The typed name's control bytes reach the line on standard error as visible
// escapes, in every message that names a path made from it (a refusal's link
// on the way included), while the screen shows the line as it was typed.
TEST(DocumentFailures, TheTypedNamesControlBytesShowVisiblyOnStandardError) {
  // On a terminal these sequences would erase the screen and move the cursor home, which is why
  // standard error must show them as text.
  const std::string escape = "d\x1b[2J\x1b[H";
  const struct {
    const char* name;
    std::string typed;
    std::string logbookPath;  // where the logbook is, if anywhere
    bool refuseLinkOnTheWay;
    int exitCode;
    std::string diagnostic;
  } cases[] = {
      {"missing logbook", std::string("dives\0", 6), "", false, ENOENT,
       "kolvenbrisander: cannot open \"dives\\0.log\": No such file or directory\n"},
      {"document refused", escape + "ives", escape + "ives.log", false, EACCES,
       "kolvenbrisander: cannot create \"d\\x1b[2J\\x1b[Hives.udc\": Permission denied\n"},
      {"link on the way", "di\rves", "di\rves.log", true, EACCES,
       "kolvenbrisander: cannot create \"di\\rves.udc\": the symbolic link \"di\\rves.udc\" is in "
       "a world-writable directory, owned by neither you nor root, and is not followed\n"},
      {"the logbook itself", "di\x9bves.udc", "di\x9bves.udc", false, EINVAL,
       "kolvenbrisander: \"di\\x9bves.udc\" is the logbook itself and is not overwritten\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryRun run;
    run.console.input = c.typed + "\n";
    if (!c.logbookPath.empty()) {
      run.files.files[c.logbookPath] = twoDiveLogbook();
    }
    // Takes the name up to its first dot. Without a dot, find gives npos and substr returns the
    // whole name, so "di\rves" and "di\x9bves.udc" both come out right.
    const std::string documentPath = c.typed.substr(0, c.typed.find('.')) + ".udc";
    // EACCES is reached in two ways: by a refusal that names a link, or by a read-only document.
    // The other cases need no fault, as a missing logbook or a document path equal to the
    // logbook's is enough.
    if (c.refuseLinkOnTheWay) {
      run.files.refused[documentPath] = {EACCES, platform::Refusal::untrustedLinkOnTheWay,
                                         documentPath};
    } else if (c.exitCode == EACCES) {
      run.files.readOnly.insert(documentPath);
    }
    EXPECT_EQ(run.run({"-e"}), c.exitCode);
    EXPECT_EQ(run.console.diagnostics, c.diagnostic);
    // The screen must hold the bytes exactly as typed, so the escaping applies to standard error
    // alone.
    EXPECT_NE(run.console.screen.find(" Logbook filename : " + c.typed + "\n"), std::string::npos)
        << run.console.screen;
  }
}

// A run over an old document that the platform refuses to replace.
InMemoryRun runRefused(platform::Refusal refusal, int number, Language language,
                       const std::string& subject = {}) {
  InMemoryRun run = prepareRun();
  // The subject is the path a refusal talks about when that is not simply the document; left
  // empty, the message names the document alone.
  run.files.refused["dives.udc"] = {number, refusal, subject};
  run.run(commandLineFor(language));
  return run;
}

// The system's number becomes the exit code, but the words follow the refusal: three cases share
// EACCES and still read differently. Only the last one has a subject, the path that is not
// followed.
TEST(DocumentFailures, APlatformsRefusalIsWordedInTheRunsLanguage) {
  const struct {
    platform::Refusal refusal;
    int number;
    Language language;
    std::string diagnostic;
    std::string subject = {};
  } cases[] = {
      {platform::Refusal::blockDevice, EINVAL, Language::german,
       "kolvenbrisander: \"dives.udc\" kann nicht erzeugt werden: es ist ein Blockgerät, auf das "
       "nie geschrieben wird\n"},
      {platform::Refusal::othersFileInStickyDirectory, EACCES, Language::german,
       "kolvenbrisander: \"dives.udc\" kann nicht erzeugt werden: die Datei gehört einem anderen "
       "Benutzer in einem Verzeichnis mit Sticky-Bit und kann daher nicht ersetzt werden\n"},
      {platform::Refusal::appendOnly, EACCES, Language::english,
       "kolvenbrisander: cannot create \"dives.udc\": it is marked append-only, so it cannot be "
       "replaced\n"},
      {platform::Refusal::untrustedParent, EACCES, Language::german,
       "kolvenbrisander: \"dives.udc\" kann nicht erzeugt werden: \"st/mine/..\" führt aus einem "
       "Verzeichnis, das andere Benutzer woandershin verschieben können, und wird nicht verfolgt\n",
       "st/mine/.."},
  };
  for (const auto& c : cases) {
    const InMemoryRun run = runRefused(c.refusal, c.number, c.language, c.subject);
    EXPECT_EQ(run.exitCode, c.number);
    const std::string count =
        c.language == Language::german ? " TGs gespeichert.\n" : " dives are stored.\n";
    // 12 is the offset just after the header: the document is refused before any dive is read.
    EXPECT_TRUE(
        run.console.screen.ends_with(count + test_support::expectedRuntimeError(c.number, 12)))
        << run.console.screen;
    EXPECT_EQ(run.console.diagnostics, c.diagnostic);
    EXPECT_EQ(run.file("dives.udc"), kOldDocument);
  }
}

// A document's name too long for its file system ends with 36 on every
// platform, whatever number the system gives it (Windows has its own), and
// in words of the program's own.
TEST(DocumentFailures, ADocumentNameTooLongEndsWith36WhateverTheSystemsNumber) {
  constexpr int kWindowsNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
  for (const int number : {ENAMETOOLONG, kWindowsNameTooLong}) {
    const InMemoryRun run =
        runRefused(platform::Refusal::documentNameTooLong, number, Language::english);
    EXPECT_EQ(run.exitCode, 36) << number;
    EXPECT_TRUE(run.console.screen.ends_with(" dives are stored.\n" +
                                             test_support::expectedRuntimeError(36, 12)))
        << run.console.screen;
    EXPECT_EQ(run.console.diagnostics,
              "kolvenbrisander: cannot create \"dives.udc\": the document's name is longer than "
              "the file system allows for a file name\n");
    EXPECT_EQ(run.file("dives.udc"), kOldDocument);
  }
}

// Each refusal has words of its own in each language, never the system's
// words for the number.
TEST(DocumentFailures, EveryRefusalHasItsOwnWords) {
  using platform::Refusal;
  for (const Language language : {Language::german, Language::english}) {
    // Made anew for each language, so the lines are compared with one another within one language.
    std::set<std::string> lines;
    for (const Refusal refusal :
         {Refusal::untrustedLink, Refusal::blockDevice, Refusal::othersFileInStickyDirectory,
          Refusal::immutable, Refusal::appendOnly, Refusal::untrustedParent}) {
      // Every refusal gets the same number, so a difference between the lines can only come from
      // the refusal itself.
      const InMemoryRun run = runRefused(refusal, EACCES, language);
      EXPECT_EQ(run.exitCode, EACCES);
      EXPECT_EQ(run.console.diagnostics.find(std::strerror(EACCES)), std::string::npos)
          << run.console.diagnostics;
      // insert reports false in second when the line is already there, that is, when two refusals
      // share their words.
      EXPECT_TRUE(lines.insert(run.console.diagnostics).second) << run.console.diagnostics;
    }
  }
}

// No old document is set up, so the last check shows that none was created. The message still
// arrives, because diagnostics do not go through the failing write.
TEST(ConsoleFailures, AFailedConsoleWriteEndsTheRunWithItsErrorNumber) {
  InMemoryRun run;
  run.console.input = "dives\n";
  run.console.writeError = EPIPE;
  run.files.files["dives.log"] = twoDiveLogbook();
  EXPECT_EQ(run.run({"-e"}), EPIPE);
  EXPECT_EQ(run.console.diagnostics, "kolvenbrisander: cannot write to the console: Broken pipe\n");
  EXPECT_FALSE(run.file("dives.udc"));
}

// The first round breaks at the prompt; the other six break at writes 2 to 7, which follow the
// dialogue and the echoed name. A break is not an error stop, so no "Runtime error" line may
// appear.
TEST(UserBreak, CtrlCShowsCaretCExitsWith255AndLosesNothing) {
  // At the prompt, then while each of the dives is converted.
  for (int breakAt = -1; breakAt < 6; ++breakAt) {
    InMemoryRun run = prepareRun();
    if (breakAt < 0) {
      run.console.breakAtRead = true;
    } else {
      run.console.breakAtWrite = static_cast<std::size_t>(2 + breakAt);  // after dialogue and echo
    }
    EXPECT_EQ(run.run({"-e"}), 255) << breakAt;
    EXPECT_TRUE(run.console.screen.ends_with("^C\n")) << run.console.screen;
    EXPECT_EQ(run.console.screen.find("Runtime error"), std::string::npos);
    EXPECT_EQ(run.file("dives.udc"), kOldDocument);
    EXPECT_EQ(run.files.commits, 0);
  }
}

// A console whose write number `failingWrite` finds no memory left, as a
// string built for it would.
class ConsoleOutOfMemory final : public platform::Console {
 public:
  // Keeps only a reference to the wrapped console, which must outlive this object; what gets
  // through is collected there and can be checked afterwards.
  ConsoleOutOfMemory(platform::Console& console, int failingWrite)
      : console_(console), failingWrite_(failingWrite) {}
  void clearScreen() override { console_.clearScreen(); }
  void write(std::string_view text) override {
    // Counts from 0, so a failingWrite of 2 throws at the third call, before its text is passed
    // on. The count has then moved past the number, and later writes go through again.
    if (writes_++ == failingWrite_) {
      throw std::bad_alloc();
    }
    console_.write(text);
  }
  std::string readLine() override { return console_.readLine(); }
  // Reports and diagnostics are neither counted nor made to fail, since the error stop has to be
  // able to speak after the exception.
  void writeReport(std::string_view text) noexcept override { console_.writeReport(text); }
  void writeDiagnostic(std::string_view text) noexcept override { console_.writeDiagnostic(text); }

 private:
  platform::Console& console_;
  int failingWrite_;
  int writes_ = 0;
};

// The failing writes 2 to 7 come after the dialogue and the echo. The exception must end as an
// ordinary error stop, with ENOMEM as exit code and its number shown as 012.
TEST(OutOfMemory, EndsThroughTheErrorStopWithENOMEMAndLosesNothing) {
  // Before the document exists, and while each dive is converted.
  for (int failingWrite = 2; failingWrite < 8; ++failingWrite) {
    InMemoryRun run = prepareRun();
    ConsoleOutOfMemory console(run.console, failingWrite);
    // Put together by hand, because the wrapper has to take the place of the run's own console
    // while files and clock stay the same. The exit code is therefore read from the returned value
    // and not from the run.
    platform::Platform services{console, run.files, run.clock};
    const std::vector<std::string> english{"-e"};
    EXPECT_EQ(runConversion(services, english, udcf::kDocumentKind).exitCode, ENOMEM)
        << failingWrite;
    EXPECT_TRUE(run.console.screen.ends_with(".\r\n")) << run.console.screen;
    EXPECT_NE(run.console.screen.find("Runtime error 012 at "), std::string::npos);
    EXPECT_EQ(run.console.diagnostics, "kolvenbrisander: out of memory\n");
    EXPECT_EQ(run.file("dives.udc"), kOldDocument);
    EXPECT_EQ(run.files.commits, 0);
  }
}

}  // namespace
}  // namespace kolvenbrisander
