// The Windows console on pipes, as a script or another program drives it,
// and the control handler playing the system's part. A real console window
// and a real Ctrl-C cannot be had under Wine.
#include "platform/windows/windows_platform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/errors.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"
#include "windows_pipe.hpp"
#include "windows_scratch_directory.hpp"

namespace kolvenbrisander::platform {
namespace {

using test_support::Pipe;

struct PipedConsole {
  Pipe keyboard, screen, errors;
  WindowsConsole console{keyboard.read, screen.write, errors.write};
};

TEST(WindowsConsole, PipedLineFollowsThePosixRulesAndEchoesWithCrLf) {
  struct Case {
    std::string input;
    bool closeInput;
    std::string line;
  };
  const Case cases[] = {
      {"dives\n", false, "dives"},
      {"dives\r\n", false, "dives"},
      {"C:\\Logs\\Tauchgänge\r\nnext line\n", false, "C:\\Logs\\Tauchgänge"},
      {" blank first \n", false, " blank first "},
      {"no line end", true, "no line end"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    PipedConsole piped;
    piped.keyboard.put(c.input);
    if (c.closeInput) {
      piped.keyboard.closeWrite();
    }
    EXPECT_EQ(piped.console.readLine(), c.line);
    EXPECT_EQ(piped.screen.drain(), c.line + "\r\n");
  }
}

TEST(WindowsConsole, APipedNameInTheConsolesCodePageIsReadAsUtf8) {
  // cmd's echo pipes "ä" as its code page writes it: 0x84 in 437 and 850.
  // The pipes are no console: the OEM code page applies.
  if (::GetOEMCP() != 437 && ::GetOEMCP() != 850) {
    GTEST_SKIP() << "OEM code page " << ::GetOEMCP();
  }
  PipedConsole piped;
  piped.keyboard.put("C:\\Logs\\Tauchg\x84nge\r\n");
  EXPECT_EQ(piped.console.readLine(), "C:\\Logs\\Tauchgänge");
  EXPECT_EQ(piped.screen.drain(), "C:\\Logs\\Tauchgänge\r\n");
}

TEST(WindowsConsole, PipedLineLeavesTheRestOfTheInputUnread) {
  // The input in the pipe before the read, or written at once while it waits.
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "written while the read waits" : "written before the read");
    PipedConsole piped;
    std::thread writer([&piped, late] {
      if (late) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      piped.keyboard.put("dives\r\nfor the next command\n");
    });
    if (!late) {
      writer.join();
    }
    EXPECT_EQ(piped.console.readLine(), "dives");
    if (late) {
      writer.join();
    }
    piped.keyboard.closeWrite();
    EXPECT_EQ(piped.keyboard.drain(), "for the next command\n");
  }
}

// A name is at most 4096 bytes of UTF-8: a longer line ends the reading at
// once, with nothing echoed but a line end and no more of the input taken
// than the longest line and its CR LF.
TEST(WindowsConsole, APipedLineLongerThanAnyNameIsRefusedReadingNoFurther) {
  const std::string longest(4096, 'n');
  struct Case {
    const char* what;
    std::string input;
    bool refused;
    std::string left;  // what stays in the pipe
  };
  const Case cases[] = {
      {"the longest name", longest + "\nnext", false, "next"},
      {"the longest name and CR LF", longest + "\r\nnext", false, "next"},
      {"one byte more", longest + "n\nnext", true, "next"},
      {"a CR not at the end", longest + "\rn\n", true, "\n"},
      {"endless", std::string(10000, 'n'), true, std::string(10000 - 4098, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedConsole piped;
    piped.keyboard.put(c.input);
    piped.keyboard.closeWrite();  // a program that read to the end would not hang
    if (!c.refused) {
      EXPECT_EQ(piped.console.readLine(), longest);
      EXPECT_EQ(piped.screen.drain(), longest + "\r\n");
    } else {
      try {
        piped.console.readLine();
        ADD_FAILURE() << "not refused";
      } catch (const SystemError& failure) {
        EXPECT_EQ(failure.operation(), Operation::consoleRead);
        EXPECT_EQ(failure.refusal(), Refusal::nameTooLong);
        EXPECT_EQ(failure.reason(), describeWindowsError(ERROR_FILENAME_EXCED_RANGE));
      }
      EXPECT_EQ(piped.screen.drain(), "\r\n");
    }
    EXPECT_EQ(piped.keyboard.drain(), c.left);
  }
}

// The name is counted as the run holds it: in the console's code page each
// umlaut is one byte, in UTF-8 two. At most 4096 bytes of UTF-8 are taken.
TEST(WindowsConsole, APipedNameIsCountedInUtf8) {
  if (::GetOEMCP() != 437 && ::GetOEMCP() != 850) {
    GTEST_SKIP() << "OEM code page " << ::GetOEMCP();
  }
  std::string umlauts;
  for (int count = 0; count < 2048; ++count) {
    umlauts += "ä";
  }
  struct Case {
    const char* what;
    std::string input;
    bool refused;
  };
  const Case cases[] = {
      {"4096 bytes", std::string(2048, '\x84'), false},
      {"4097 bytes", std::string(2048, '\x84') + "n", true},
      {"4098 bytes", std::string(2049, '\x84'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedConsole piped;
    piped.keyboard.put(c.input + "\r\n");
    if (c.refused) {
      try {
        piped.console.readLine();
        ADD_FAILURE() << "not refused";
      } catch (const SystemError& failure) {
        EXPECT_EQ(failure.refusal(), Refusal::nameTooLong);
      }
      EXPECT_EQ(piped.screen.drain(), "\r\n");
    } else {
      EXPECT_EQ(piped.console.readLine(), umlauts);
      EXPECT_EQ(piped.screen.drain(), umlauts + "\r\n");
    }
  }
}

// A name read from a file leaves the file just after its line, for
// whatever reads the same standard input next.
TEST(WindowsConsole, ANameFromAFileLeavesTheRestOfTheFileUnread) {
  test_support::ScratchDirectory scratch;
  ASSERT_TRUE(test_support::writeWholeFile(L"names.txt", "dives\r\nfor the next command\n"));
  const HANDLE file = ::CreateFileW(L"names.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    Pipe screen, errors;
    WindowsConsole console(file, screen.write, errors.write);
    EXPECT_EQ(console.readLine(), "dives");
    EXPECT_EQ(screen.drain(), "dives\r\n");
  }
  char rest[64];
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(file, rest, sizeof rest, &got, nullptr));
  EXPECT_EQ(std::string(rest, got), "for the next command\n");
  ::CloseHandle(file);
}

TEST(WindowsConsole, RedirectedOutputIsUtf8WithCrLfLineEnds) {
  PipedConsole piped;
  piped.console.clearScreen();  // no console window: nothing to clear
  piped.console.write("\n Logbuch-Dateiname : ");
  piped.console.write("Lese    1. TG ---  keine Profildaten vorhanden !\n");
  piped.console.writeReport("Runtime error 100 at 0000:02BC.\r\n");
  piped.console.writeReport("^C\n");
  piped.console.writeDiagnostic("kolvenbrisander: überprüfen\n");
  EXPECT_EQ(piped.screen.drain(),
            "\r\n Logbuch-Dateiname : Lese    1. TG ---  keine Profildaten vorhanden !\r\n"
            "Runtime error 100 at 0000:02BC.\r\n^C\r\n");
  EXPECT_EQ(piped.errors.drain(), "kolvenbrisander: überprüfen\r\n");
}

TEST(WindowsConsole, AClosedScreenIsAConsoleWriteFailure) {
  PipedConsole piped;
  ::CloseHandle(piped.screen.read);
  piped.screen.read =
      ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // something the pipe's destructor may close
  try {
    piped.console.write("text");
    FAIL() << "no failure";
  } catch (const SystemError& failure) {
    EXPECT_EQ(failure.operation(), Operation::consoleWrite);
    EXPECT_EQ(failure.number(), ERROR_NO_DATA);  // the pipe is being closed
  }
}

TEST(WindowsConsole, PipesAreNotAConsoleOfItsOwn) {
  PipedConsole piped;
  EXPECT_FALSE(piped.console.ownsConsoleAlone());
}

// The break flag is the process's for good once set, so these run in a
// process of their own (a death test re-runs this program for it).
TEST(WindowsConsoleBreakDeathTest, CtrlCIsRaisedAtTheNextConsoleOperation) {
  EXPECT_EXIT(
      {
        PipedConsole piped;
        piped.keyboard.put("dives\n");
        onConsoleControl(CTRL_C_EVENT);
        int breaks = 0;
        try {
          piped.console.write("text");
        } catch (const UserBreak&) {
          ++breaks;
        }
        try {
          piped.console.readLine();
        } catch (const UserBreak&) {
          ++breaks;
        }
        piped.console.writeReport("^C\n");  // never raises
        std::exit(breaks == 2 && piped.screen.drain() == "^C\r\n" ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

// A read of piped standard input waits for its next byte; the break cuts it
// short. The system's thread calls the handler again until the read has
// ended, since the first call may come just before the read begins.
TEST(WindowsConsoleBreakDeathTest, CtrlCCutsAPipedReadShort) {
  EXPECT_EXIT(
      {
        installConsoleControlHandling();
        PipedConsole piped;
        piped.keyboard.put("div");
        std::atomic<bool> ended{false};
        std::atomic<bool> lineEnded{false};
        std::thread system([&] {
          for (int call = 0; !ended; ++call) {
            if (call < 500) {
              onConsoleControl(CTRL_C_EVENT);
            } else if (call == 500) {
              lineEnded = true;  // never cut short: let the read end all the same
              piped.keyboard.put("\n");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        });
        bool broken = false;
        try {
          piped.console.readLine();
        } catch (const UserBreak&) {
          broken = true;
        }
        const bool cutShort = broken && !lineEnded;
        ended = true;
        system.join();
        std::exit(cutShort ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(WindowsConsoleBreakDeathTest, ClosingTheWindowWaitsUntilTheTemporaryFileIsGone) {
  constexpr std::wstring_view kPurpose = L"closing-test";
  for (const std::wstring& stale : test_support::ScratchDirectory::existing(kPurpose)) {
    test_support::ScratchDirectory::removeTree(stale);  // from a run that was killed
  }
  EXPECT_EXIT(
      {
        // Everything is destroyed before std::exit, which unwinds nothing.
        const bool passed = [] {
          test_support::ScratchDirectory scratch(kPurpose);
          installConsoleControlHandling();
          WindowsFileSystem files;
          auto document = files.create("dives.udc");
          document->write("part of a document");
          std::atomic<bool> handlerReturned{false};
          std::atomic<bool> cleanedUp{false};
          bool returnedEarly = false;
          // Windows calls the handler on a thread of its own and ends the
          // process as soon as it returns.
          std::thread system([&] {
            onConsoleControl(CTRL_CLOSE_EVENT);
            returnedEarly = !cleanedUp;
            handlerReturned = true;
          });
          bool broken = false;
          try {
            for (int attempt = 0; attempt < 1000; ++attempt) {
              document->write("more");
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
          } catch (const UserBreak&) {
            broken = true;
          }
          document.reset();
          const bool noFileLeft = test_support::ScratchDirectory::names().empty();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const bool stillWaiting = !handlerReturned;
          cleanedUp = true;
          markRunFinished();
          system.join();
          return broken && noFileLeft && stillWaiting && !returnedEarly;
        }();
        std::exit(passed ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(test_support::ScratchDirectory::existing(kPurpose), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace kolvenbrisander::platform
