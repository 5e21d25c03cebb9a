// The dialogue of the real program in a pseudo-terminal: what the screen
// shows, how the typed name is edited, and Ctrl-C at the prompt. The program
// runs as the session leader on the terminal's slave side, exactly as when a
// user starts it from a shell; the test types on the master side and reads
// the screen from it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "child_process.hpp"
#include "expected_dialogue.hpp"
#include "logbook_builder.hpp"
#include "scratch_directory.hpp"

namespace kolvenbrisander {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::Dive;
using testing::LogbookBuilder;

// Every wait for the program is bounded by this, so a fault never hangs the suite.
constexpr std::chrono::milliseconds kPatience{5000};

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr char kDelete = 0x7F;  // what the Backspace key sends
constexpr char kCtrlH = 0x08;   // what some terminals send for Backspace instead
constexpr char kCtrlC = 0x03;
constexpr std::string_view kRubOut = "\b \b";

// The program writes LF; the terminal's output processing shows each as CR LF.
std::string asShown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += '\r';
    }
    shown += c;
  }
  return shown;
}

std::string germanDialogue() { return std::string(testing::kGermanDialogue); }

std::string englishDialogue() { return std::string(testing::kEnglishDialogue); }

// What follows Enter after the name of the two-dive logbook below.
constexpr std::string_view kGermanConversion =
    "\n"
    " In der Datei sind 2 TGs gespeichert.\n"
    "   Lese    1. TG ---  Schreiben des    1. TG-Profils . . .\n"
    "   Lese    2. TG ---  keine Profildaten vorhanden !\n";
constexpr std::string_view kEnglishConversion =
    "\n"
    " In this file 2 dives are stored.\n"
    "   reading    1. dive ---  writing    1. dive profile . . .\n"
    "   reading    2. dive ---  no dive profile data !\n";

std::string twoDiveLogbook() {
  Dive withProfile;
  withProfile.samples = testing::plausibleProfile(10, 12.0, 1);
  Dive withoutProfile;
  withoutProfile.hasProfile = false;
  return LogbookBuilder().add(withProfile).add(withoutProfile).build();
}

std::system_error systemFailure(const char* what) {
  return std::system_error(errno, std::generic_category(), what);
}

// A fresh scratch directory holding dives.log.
class ScratchDirectory : public testing::ScratchDirectory {
 public:
  ScratchDirectory() { write("dives.log", twoDiveLogbook()); }
};

// The program started on a new pseudo-terminal, in the given directory.
class TerminalRun {
 public:
  TerminalRun(const fs::path& directory, const std::vector<std::string>& arguments) {
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
      throw systemFailure("openpty");
    }
    if (::tcgetattr(slave, &initialMode_) != 0) {
      throw systemFailure("tcgetattr");
    }
    if (::fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) {
      throw systemFailure("fcntl");
    }
    // A new session with the slave as its controlling terminal and as
    // standard input, output and error.
    testing::ChildSetup setup;
    setup.program = testing::programUnderTest();
    setup.arguments = arguments;
    setup.directory = directory;
    setup.terminal = slave;
    const testing::StartedChild started = testing::startChild(setup);
    ::close(slave);
    if (started.launchError != 0) {
      errno = started.launchError;
      throw systemFailure("start the program");
    }
    child_ = started.pid;
  }

  ~TerminalRun() {
    if (child_ > 0 && !reaped_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t written = ::write(master_, keys.data(), keys.size());
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        throw systemFailure("write to the terminal");
      }
      keys.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // The next `count` bytes of the screen, or fewer when the program closes
  // the terminal or does not write them in time.
  std::string read(std::size_t count) { return readUntil(count); }

  // The rest of the screen, up to the program's end.
  std::string readToEnd() { return readUntil(std::string::npos); }

  // The exit code; 128 + the signal number when a signal ended the program,
  // -1 when it has not ended in time.
  int exitCode() {
    if (!reaped_) {
      const std::optional<int> status = testing::waitForChild(child_, Clock::now() + kPatience);
      if (!status) {
        return -1;
      }
      reaped_ = true;
      status_ = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    return status_;
  }

  const termios& initialMode() const { return initialMode_; }

  // The slave's mode, as seen through the master (the kernel answers for the
  // slave side, also after the program has closed it).
  termios currentMode() const {
    termios mode{};
    if (::tcgetattr(master_, &mode) != 0) {
      throw systemFailure("tcgetattr");
    }
    return mode;
  }

 private:
  std::string readUntil(std::size_t count) {
    std::string got;
    const auto deadline = Clock::now() + kPatience;
    std::array<char, 512> buffer{};
    while (!closed_ && got.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        break;
      }
      pollfd screen{master_, POLLIN, 0};
      const int ready = ::poll(&screen, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready <= 0) {
        break;
      }
      // Never more than asked for: the rest belongs to the next read.
      const std::size_t wanted = std::min(buffer.size(), count - got.size());
      const ssize_t n = ::read(master_, buffer.data(), wanted);
      if (n > 0) {
        got.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        closed_ = true;  // EIO once every slave descriptor is closed
      }
    }
    return got;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
  int status_ = -1;
  termios initialMode_{};
};

void expectSameMode(const termios& expected, const termios& actual) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
  EXPECT_TRUE(std::equal(std::begin(actual.c_cc), std::end(actual.c_cc), std::begin(expected.c_cc)))
      << "control characters differ";
}

// Keys typed and what the screen must show for them, in this order.
struct Keystroke {
  std::string keys;
  std::string echo;
};

// Types each keystroke and reads what the screen shows for it; stops at the
// first difference, so a broken dialogue fails at once instead of waiting out
// every later step.
::testing::AssertionResult typeAndExpect(TerminalRun& run,
                                         const std::vector<Keystroke>& keystrokes) {
  for (const Keystroke& stroke : keystrokes) {
    run.type(stroke.keys);
    const std::string shown = run.read(stroke.echo.size());
    if (shown != stroke.echo) {
      return ::testing::AssertionFailure()
             << "keys " << ::testing::PrintToString(stroke.keys) << " showed "
             << ::testing::PrintToString(shown) << " instead of "
             << ::testing::PrintToString(stroke.echo);
    }
  }
  return ::testing::AssertionSuccess();
}

struct Language {
  const char* name;
  std::vector<std::string> arguments;
  std::string dialogue;
  std::string_view conversion;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

class DialogueInEitherLanguage : public ::testing::TestWithParam<Language> {};

TEST_P(DialogueInEitherLanguage, ShowsTheScreenEchoesTheEditedNameAndConverts) {
  const Language& language = GetParam();
  ScratchDirectory directory;
  TerminalRun run(directory.path(), language.arguments);

  // Nothing before the clear, nothing after the prompt until a key is typed.
  const std::string screen = std::string(kClearScreen) + asShown(language.dialogue);
  ASSERT_EQ(run.read(screen.size()), screen);

  // The program edits the line itself: the terminal neither echoes nor
  // collects lines while it waits at the prompt.
  EXPECT_EQ(run.currentMode().c_lflag & (ECHO | ICANON), 0u);

  ASSERT_TRUE(typeAndExpect(
      run,
      {{"div", "div"}, {"x", "x"}, {std::string(1, kDelete), std::string(kRubOut)}, {"es", "es"}}));
  run.type("\r");
  EXPECT_EQ(run.readToEnd(), asShown(language.conversion));
  EXPECT_EQ(run.exitCode(), 0);

  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
  const std::string document = directory.read("dives.udc");
  EXPECT_TRUE(document.starts_with("<profile udcf=\"1\">\r\n")) << document;
  EXPECT_TRUE(document.ends_with("</repgroup>\r\n</profile>\r\n")) << document;
  expectSameMode(run.initialMode(), run.currentMode());
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, DialogueInEitherLanguage,
    ::testing::Values(Language{"German", {}, germanDialogue(), kGermanConversion},
                      Language{"English", {"-e"}, englishDialogue(), kEnglishConversion}),
    [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });

TEST(TerminalDialogue, CtrlCAtThePromptShowsCaretCOnceAndLeavesNoFile) {
  // Also with a complete name typed: the break wins, nothing is converted.
  for (const std::string typed : {"", "dives"}) {
    SCOPED_TRACE("typed before Ctrl-C: \"" + typed + "\"");
    ScratchDirectory directory;
    TerminalRun run(directory.path(), {"-e"});
    const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
    ASSERT_EQ(run.read(screen.size()), screen);
    ASSERT_TRUE(typeAndExpect(run, {{typed, typed}}));

    run.type(std::string(1, kCtrlC));
    EXPECT_EQ(run.readToEnd(), "^C\r\n");
    EXPECT_EQ(run.exitCode(), 255);
    EXPECT_EQ(directory.names(), std::vector<std::string>{"dives.log"});
    expectSameMode(run.initialMode(), run.currentMode());
  }
}

TEST(TerminalDialogue, BackspaceRemovesAWholeMultiByteCharacter) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), {"-e"});
  const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
  ASSERT_EQ(run.read(screen.size()), screen);

  const std::string rubOut(kRubOut);
  ASSERT_TRUE(typeAndExpect(run, {
                                     // Backspace on the empty line shows nothing.
                                     {std::string(1, kDelete) + "d", "d"},
                                     {"\xC3\xBC", "\xC3\xBC"},  // ü, two bytes
                                     {std::string(1, kDelete), rubOut},
                                     {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // €, three bytes
                                     {std::string(1, kCtrlH), rubOut},
                                     {"ives", "ives"},
                                 }));
  run.type("\r");
  EXPECT_EQ(run.readToEnd(), asShown(kEnglishConversion));
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
}

TEST(TerminalDialogue, EscapeAndCursorKeysNeitherShowNorSwallowTheNextKey) {
  const struct {
    const char* key;
    std::string sequence;
  } keys[] = {
      {"Left", "\x1b[D"},
      {"Left, application cursor mode", "\x1bOD"},
      {"Ctrl-Left", "\x1b[1;5D"},
      {"Delete", "\x1b[3~"},
      {"F1", "\x1bOP"},
      {"Escape alone", "\x1b"},
      {"Escape, then Left", "\x1b\x1b[D"},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key.key);
    ScratchDirectory directory;
    TerminalRun run(directory.path(), {"-e"});
    const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
    ASSERT_EQ(run.read(screen.size()), screen);

    // The key shows nothing, and the letter and the Enter typed after it
    // count as usual.
    ASSERT_TRUE(typeAndExpect(run, {{"di", "di"}, {key.sequence + "ves", "ves"}}));
    run.type(key.sequence + "\r");
    EXPECT_EQ(run.readToEnd(), asShown(kEnglishConversion));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
  }
}

}  // namespace
}  // namespace kolvenbrisander
