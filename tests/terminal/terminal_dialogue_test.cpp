// The dialogue of the real program in a pseudo-terminal: what the screen
// shows, how the typed name is edited, Ctrl-C, Ctrl-D and Ctrl-Z at the
// prompt. The program runs on the terminal's slave side, as the session
// leader or, for Ctrl-Z, under a small job-control shell; the test types on
// the master side and reads the screen from it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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
using test_support::Dive;
using test_support::LogbookBuilder;

// Every wait for the program is bounded by this, so a fault never hangs the suite.
constexpr std::chrono::milliseconds kPatience{5000};

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr char kDelete = 0x7F;  // what the Backspace key sends
constexpr char kCtrlH = 0x08;   // what some terminals send for Backspace instead
constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kCtrlU = 0x15;
constexpr char kCtrlW = 0x17;
constexpr char kCtrlZ = 0x1A;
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

using test_support::englishDialogue;
using test_support::germanDialogue;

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
  withProfile.samples = test_support::plausibleProfile(10, 12.0, 1);
  Dive withoutProfile;
  withoutProfile.hasProfile = false;
  return LogbookBuilder().add(withProfile).add(withoutProfile).build();
}

std::system_error systemFailure(const char* what) {
  return std::system_error(errno, std::generic_category(), what);
}

// A fresh scratch directory holding dives.log.
class ScratchDirectory : public test_support::ScratchDirectory {
 public:
  ScratchDirectory() { write("dives.log", twoDiveLogbook()); }
};

// How the program is started on the terminal.
enum class Launch {
  // As the session leader, the terminal's controlling process.
  sessionLeader,
  // In a process group of its own under a minimal job-control shell, which
  // is the session leader: when the program stops, the shell takes the
  // terminal back in the mode it had at the start, as shells do, and writes
  // kStoppedNote; the next line typed then puts the program back in the
  // foreground and continues it, as `fg` does. The shell's exit code is the
  // program's.
  underJobControl,
  // As the session leader, but only once a whole line waits in the
  // terminal's input, as when it is typed while the shell is still busy with
  // a command before the program (`sleep 1; exec kolvenbrisander`): the
  // terminal collects and echoes that line itself.
  afterALineIsTyped,
  // In a process group of its own in the background of a session leader
  // that keeps the terminal's foreground: the program may write to the
  // terminal, but changing its mode stops it (SIGTTOU). Stopped, it is
  // killed, after kStoppedNote, and the exit code is 128 + the stop signal.
  inBackground,
};

constexpr std::string_view kStoppedNote = "[stopped]\n";

// The job-control shell, in the forked child that holds the terminal; only
// async-signal-safe calls.
[[noreturn]] void runJobControlShell(char* const* argv, char* const* /*environment*/) {
  // The shell hands the terminal to and fro from the background, which would
  // otherwise stop it with SIGTTOU.
  ::signal(SIGTTOU, SIG_IGN);
  termios shellMode{};
  const bool haveShellMode = ::tcgetattr(STDIN_FILENO, &shellMode) == 0;
  const pid_t program = ::fork();
  if (program < 0) {
    ::_exit(126);
  }
  if (program == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::setpgid(program, program);
  ::tcsetpgrp(STDIN_FILENO, program);
  for (;;) {
    int status = 0;
    if (::waitpid(program, &status, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::_exit(126);
    }
    if (!WIFSTOPPED(status)) {
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    if (haveShellMode) {
      ::tcsetattr(STDIN_FILENO, TCSADRAIN, &shellMode);
    }
    [[maybe_unused]] const ssize_t noted =
        ::write(STDOUT_FILENO, kStoppedNote.data(), kStoppedNote.size());
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
    }
    ::tcsetpgrp(STDIN_FILENO, program);
    ::kill(-program, SIGCONT);
  }
}

// Waits, in the forked child that holds the terminal, until the terminal
// has a whole line for its reader, then starts the program; only
// async-signal-safe calls.
[[noreturn]] void startAfterALine(char* const* argv, char* const* environment) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (::poll(&input, 1, -1) < 0) {
    if (errno != EINTR) {
      ::_exit(126);
    }
  }
  ::execve(argv[0], argv, environment);
  ::_exit(127);
}

// The background launch, in the forked child that holds the terminal; only
// async-signal-safe calls.
[[noreturn]] void runInBackground(char* const* argv, char* const* /*environment*/) {
  const pid_t program = ::fork();
  if (program < 0) {
    ::_exit(126);
  }
  if (program == 0) {
    ::setpgid(0, 0);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::setpgid(program, program);
  for (;;) {
    int status = 0;
    if (::waitpid(program, &status, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::_exit(126);
    }
    if (WIFSTOPPED(status)) {
      [[maybe_unused]] const ssize_t noted =
          ::write(STDOUT_FILENO, kStoppedNote.data(), kStoppedNote.size());
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
      ::_exit(128 + WSTOPSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
}

// The program started on a new pseudo-terminal, in the given directory.
class TerminalRun {
 public:
  // keepTerminalOpen: the test holds a slave descriptor of its own, so that
  // it can read what the program left unread; the screen then never reports
  // its end, so read() an exact count instead of readToEnd().
  TerminalRun(const fs::path& directory, const std::vector<std::string>& arguments,
              Launch launch = Launch::sessionLeader, bool keepTerminalOpen = false,
              const fs::path& program = test_support::programUnderTest()) {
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
    test_support::ChildSetup setup;
    setup.program = program;
    setup.arguments = arguments;
    setup.directory = directory;
    setup.terminal = slave;
    if (launch == Launch::underJobControl) {
      setup.execute = runJobControlShell;
    } else if (launch == Launch::afterALineIsTyped) {
      setup.execute = startAfterALine;
    } else if (launch == Launch::inBackground) {
      setup.execute = runInBackground;
    }
    const test_support::StartedChild started = test_support::startChild(setup);
    if (keepTerminalOpen) {
      slave_ = slave;
    } else {
      ::close(slave);
    }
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
    if (slave_ >= 0) {
      ::close(slave_);
    }
    ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void sendSignal(int signal) { ::kill(child_, signal); }
  // Stops the terminal's foreground process group from outside, as
  // `kill -STOP` does: the program gets no chance to act before it stops.
  void stopForegroundFromOutside() { ::kill(-::tcgetpgrp(master_), SIGSTOP); }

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
      const std::optional<int> status =
          test_support::waitForChild(child_, Clock::now() + kPatience);
      if (!status) {
        return -1;
      }
      reaped_ = true;
      status_ = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    return status_;
  }

  const termios& initialMode() const { return initialMode_; }

  // What waits unread in the terminal's input, read through the test's own
  // slave descriptor (keepTerminalOpen) once the program has ended.
  std::string unreadInput() {
    std::string got;
    std::array<char, 256> buffer{};
    pollfd input{slave_, POLLIN, 0};
    while (::poll(&input, 1, 200) > 0) {
      const ssize_t n = ::read(slave_, buffer.data(), buffer.size());
      if (n <= 0) {
        break;
      }
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
  }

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
  int slave_ = -1;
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

// Starts the English dialogue, types the keystrokes, ends the line with
// `enter` and expects the name left, "dives", to convert as if typed plainly.
void expectEditedNameConverts(const std::vector<Keystroke>& keystrokes,
                              const std::string& enter = "\r") {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), {"-e"});
  const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
  ASSERT_EQ(run.read(screen.size()), screen);
  ASSERT_TRUE(typeAndExpect(run, keystrokes));
  run.type(enter);
  EXPECT_EQ(run.readToEnd(), asShown(kEnglishConversion));
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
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

// A request to end while the program waits at the prompt, the terminal in
// its editing mode: the mode is restored, nothing is shown, and the process
// ends by the signal itself.
TEST(TerminalDialogue, TerminationSignalsAtThePromptRestoreTheTerminal) {
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    ScratchDirectory directory;
    TerminalRun run(directory.path(), {"-e"});
    const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
    ASSERT_EQ(run.read(screen.size()), screen);
    ASSERT_TRUE(typeAndExpect(run, {{"dives", "dives"}}));

    run.sendSignal(signal);
    EXPECT_EQ(run.readToEnd(), "");
    EXPECT_EQ(run.exitCode(), 128 + signal);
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

// A letter with its combining marks goes as one, and a wide character
// (CJK, emoji) is taken back over both its cells; so what the screen shows
// is the name that is converted, whatever the keys.
TEST(TerminalDialogue, ErasingTakesBackCharactersAsTheScreenShowsThem) {
  const std::string backspace(1, kDelete);
  const std::string u(1, kCtrlU);
  const std::string w(1, kCtrlW);
  const auto rubOut = [](std::size_t cells) {
    std::string erase;
    for (std::size_t i = 0; i < cells; ++i) {
      erase += kRubOut;
    }
    return erase;
  };
  const std::string acute = "\xCC\x81";                           // U+0301, combining
  const std::string fish = "\xF0\x9F\x90\xA0";                    // U+1F420, an emoji: two cells
  const std::string dive = "\xE6\xBD\x9C";                        // U+6F5C, CJK: two cells
  const std::string selector = "\xEF\xB8\x8F";                    // U+FE0F, a variation selector
  const std::string joinedFamily = fish + "\xE2\x80\x8D" + fish;  // two emoji, joined
  const std::string wordJoiner = "\xE2\x81\xA0";                  // U+2060, drawn as nothing
  const std::string fathatan = "\xD9\x8B";                        // U+064B, an Arabic mark
  const struct {
    const char* name;
    std::vector<Keystroke> keys;  // leave "dives" on the line
  } cases[] = {
      {"e with an accent",
       {{"dive" + acute, "dive" + acute}, {backspace, rubOut(1)}, {"es", "es"}}},
      {"two marks and a selector",
       {{"dive" + acute + acute + selector, "dive" + acute + acute + selector},
        {backspace, rubOut(1)},
        {"es", "es"}}},
      {"an emoji", {{"d" + fish, "d" + fish}, {backspace, rubOut(2)}, {"ives", "ives"}}},
      {"CJK, Backspace with Ctrl-H",
       {{"di" + dive, "di" + dive}, {std::string(1, kCtrlH), rubOut(2)}, {"ves", "ves"}}},
      {"joined emoji, one at a time",
       {{"d" + joinedFamily, "d" + joinedFamily},
        {backspace, rubOut(2)},
        {backspace, rubOut(2)},
        {"ives", "ives"}}},
      // Drawn on the cell of the letter before them: Backspace takes back
      // both, as that cell goes from the screen.
      {"a word joiner after a letter",
       {{"divesx" + wordJoiner, "divesx" + wordJoiner}, {backspace, rubOut(1)}}},
      {"an Arabic mark after a letter",
       {{"divesx" + fathatan, "divesx" + fathatan}, {backspace, rubOut(1)}}},
      {"Ctrl-U",
       {{dive + dive + " e" + acute, dive + dive + " e" + acute},
        {u, rubOut(6)},
        {"dives", "dives"}}},
      {"Ctrl-W",
       {{"dives " + dive + fish, "dives " + dive + fish}, {w, rubOut(4)}, {backspace, rubOut(1)}}},
      // A mark typed first sits on the prompt's last cell, a blank, which is
      // written anew once the mark is taken back.
      {"a mark with nothing before it", {{acute, acute}, {backspace, "\b "}, {"dives", "dives"}}},
      {"a mark with nothing before it, Ctrl-U",
       {{acute + "di", acute + "di"}, {u, rubOut(2) + "\b "}, {"dives", "dives"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectEditedNameConverts(c.keys);
  }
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
      // A terminal set to 8-bit controls: CSI and SS3 as one byte, or in UTF-8.
      {"Left, 8-bit",
       "\x9b"
       "D"},
      {"Ctrl-Left, 8-bit",
       "\x9b"
       "1;5D"},
      {"Delete, 8-bit in UTF-8",
       "\xc2\x9b"
       "3~"},
      {"F1, 8-bit",
       "\x8f"
       "P"},
      {"F1, 8-bit in UTF-8",
       "\xc2\x8f"
       "P"},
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

// A control key typed inside an escape sequence ends the sequence and
// counts as itself: Enter still ends the line, Backspace still erases.
TEST(TerminalDialogue, AControlKeyThatCutsAnEscapeSequenceShortCountsAsItself) {
  const struct {
    const char* name;
    std::vector<Keystroke> keys;  // leave "dives" on the line
    std::string enter;
  } cases[] = {
      {"Enter after Escape and [", {{"dives", "dives"}}, "\x1b[\r"},
      {"Enter after Escape and O", {{"dives", "dives"}}, "\x1bO\r"},
      {"Backspace inside a sequence's parameters",
       {{"divesx", "divesx"}, {"\x1b[1;" + std::string(1, kDelete), std::string(kRubOut)}},
       "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectEditedNameConverts(c.keys, c.enter);
  }
}

// A terminal draws nothing for a C1 control or a byte that is no UTF-8, so
// none is echoed or goes into the name: Backspace after one takes back the
// character the screen shows, and the name converted is the one on the
// screen. A byte that breaks a character off counts as a key of its own.
TEST(TerminalDialogue, C1ControlsAndBytesThatAreNoUtf8NeitherShowNorEnterTheName) {
  const std::string backspace(1, kDelete);
  const std::string rubOut(kRubOut);
  const struct {
    const char* name;
    std::vector<Keystroke> keys;  // leave "dives" on the line
    std::string enter = "\r";
  } cases[] = {
      // The screen showed "a", nothing, then nothing at all; the name must
      // be empty before "dives" too.
      {"CSI in UTF-8, then Backspace",
       {{"a", "a"}, {"\xc2\x9b", ""}, {backspace, rubOut}, {"dives", "dives"}}},
      {"a raw CSI, then Backspace",
       {{"a", "a"}, {"\x9b", ""}, {backspace, rubOut}, {"dives", "dives"}}},
      {"a byte FF, then Backspace",
       {{"a", "a"}, {"\xff", ""}, {backspace, rubOut}, {"dives", "dives"}}},
      // Dropped by one terminal, drawn as a box by another.
      {"line and paragraph separators and noncharacters, then Backspace",
       {{"a", "a"},
        {"\xe2\x80\xa8\xe2\x80\xa9\xef\xb7\x90\xef\xbf\xbe\xf4\x8f\xbf\xbf", ""},
        {backspace, rubOut},
        {"dives", "dives"}}},
      {"other C1 controls, in UTF-8 and raw",
       {{"di", "di"}, {"\xc2\x80\xc2\x85\xc2\x9f\x80\x85\x9f", ""}, {"ves", "ves"}}},
      {"an overlong form, a surrogate, beyond U+10FFFF, bytes that start nothing",
       {{"di", "di"}, {"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf5\x80\xfe", ""}, {"ves", "ves"}}},
      {"a character cut off by a letter", {{"di\xe2\x82", "di"}, {"ves", "ves"}}},
      {"a character cut off by the lead byte of another",
       {{"d\xc3\xc3\xbc", "d\xc3\xbc"}, {backspace, rubOut}, {"ives", "ives"}}},
      {"a character cut off by Backspace", {{"divesx\xf0\x9f\x90", "divesx"}, {backspace, rubOut}}},
      {"a character cut off by Enter", {{"dives\xf0\x9f", "dives"}}, "\r"},
      // 9B and 8F inside a character are part of it (U+019B and U+018F).
      {"characters holding the bytes 9B and 8F",
       {{"d\xc6\x9b\xc6\x8f", "d\xc6\x9b\xc6\x8f"},
        {backspace, rubOut},
        {backspace, rubOut},
        {"ives", "ives"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectEditedNameConverts(c.keys, c.enter);
  }
}

// Ctrl-U and Ctrl-W take back what the terminal's own line editing takes
// back, Ctrl-D in a line that is not empty does nothing; the name left
// converts as usual.
TEST(TerminalDialogue, CtrlUAndCtrlWEraseAsTheTerminalDoes) {
  const std::string u(1, kCtrlU);
  const std::string w(1, kCtrlW);
  const auto rubOut = [](std::size_t count) {
    std::string erase;
    for (std::size_t i = 0; i < count; ++i) {
      erase += kRubOut;
    }
    return erase;
  };
  const struct {
    const char* name;
    std::vector<Keystroke> keys;  // leave "dives" on the line
  } cases[] = {
      {"Ctrl-U on the empty line", {{u, ""}, {"dives", "dives"}}},
      // Four characters, six bytes.
      {"Ctrl-U",
       {{"x \xC3\xBC\xE2\x82\xAC", "x \xC3\xBC\xE2\x82\xAC"}, {u, rubOut(4)}, {"dives", "dives"}}},
      {"Ctrl-U, then Backspace on the empty line",
       {{"xy", "xy"}, {u + std::string(1, kDelete), rubOut(2)}, {"dives", "dives"}}},
      {"Ctrl-W on the empty line", {{w, ""}, {"dives", "dives"}}},
      // The word goes, the blank before it stays.
      {"Ctrl-W", {{"dives x", "dives x"}, {w, rubOut(1)}, {std::string(1, kDelete), rubOut(1)}}},
      // Blanks after the word go with it; a multi-byte character is one.
      {"Ctrl-W after blanks",
       {{"di \xC3\xBC\xE2\x82\xAC  ", "di \xC3\xBC\xE2\x82\xAC  "},
        {w, rubOut(4)},
        {std::string(1, kDelete), rubOut(1)},
        {"ves", "ves"}}},
      {"Ctrl-W twice", {{"ab cd", "ab cd"}, {w, rubOut(2)}, {w, rubOut(3)}, {"dives", "dives"}}},
      {"Ctrl-D in a line", {{"di", "di"}, {std::string(1, kCtrlD), ""}, {"ves", "ves"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectEditedNameConverts(c.keys);
  }
}

// Ctrl-D on an empty line ends the input as the end of piped input does: the
// name is empty, so ".log" is looked for and not found.
TEST(TerminalDialogue, CtrlDOnAnEmptyLineEndsTheInput) {
  for (const std::string typed : {"", "d"}) {
    SCOPED_TRACE("typed before: \"" + typed + "\", then Backspace");
    ScratchDirectory directory;
    TerminalRun run(directory.path(), {"-e"});
    const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
    ASSERT_EQ(run.read(screen.size()), screen);
    ASSERT_TRUE(typeAndExpect(run, {{typed, typed}}));
    if (!typed.empty()) {
      ASSERT_TRUE(typeAndExpect(run, {{std::string(1, kDelete), std::string(kRubOut)}}));
    }
    run.type(std::string(1, kCtrlD));
    EXPECT_EQ(run.readToEnd(),
              asShown("\n\n File doesn't exist ! Please check filename !\n\n"
                      "kolvenbrisander: cannot open \".log\": No such file or directory\n"));
    EXPECT_EQ(run.exitCode(), ENOENT);
    EXPECT_EQ(directory.names(), std::vector<std::string>{"dives.log"});
    expectSameMode(run.initialMode(), run.currentMode());
  }
}

// A line typed past 4096 bytes, the longest name there can be, ends the run
// at once, as a logbook that does not exist, with ENAMETOOLONG.
TEST(TerminalDialogue, ALineLongerThanAnyNameEndsTheRun) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), {"-e"});
  const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
  ASSERT_EQ(run.read(screen.size()), screen);
  const std::string typed(4097, 'x');
  run.type(typed);
  EXPECT_EQ(
      run.readToEnd(),
      asShown(typed + "\n\n File doesn't exist ! Please check filename !\n\n"
                      "kolvenbrisander: the name typed is longer than 4096 bytes: File name too "
                      "long\n"));
  EXPECT_EQ(run.exitCode(), ENAMETOOLONG);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"dives.log"});
  expectSameMode(run.initialMode(), run.currentMode());
}

// Keys typed while the program converts and ends are not its own: they stay
// in the terminal's input for whatever reads next, as the shell would.
TEST(TerminalDialogue, KeysTypedWhileTheProgramEndsAreKept) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), {"-e"}, Launch::sessionLeader, true);
  const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
  ASSERT_EQ(run.read(screen.size()), screen);
  // One burst: the program reads up to Enter, the rest waits unread.
  run.type("dives\rls -l\n");
  const std::string conversion = "dives" + asShown(kEnglishConversion);
  EXPECT_EQ(run.read(conversion.size()), conversion);
  EXPECT_EQ(run.exitCode(), 0);
  expectSameMode(run.initialMode(), run.currentMode());
  EXPECT_EQ(run.unreadInput(), "ls -l\n");
}

// Keys typed before the program takes the terminal over are its input: the
// line waiting when it starts is the name, and it converts without a key
// typed at the prompt.
TEST(TerminalDialogue, ALineTypedBeforeThePromptIsTheName) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), {"-e"}, Launch::afterALineIsTyped);
  run.type("dives\r");
  // The terminal's own echo of the line, before the program starts.
  ASSERT_EQ(run.read(asShown("dives\n").size()), asShown("dives\n"));
  EXPECT_EQ(run.readToEnd(), std::string(kClearScreen) + asShown(englishDialogue()) + "dives" +
                                 asShown(kEnglishConversion));
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
  expectSameMode(run.initialMode(), run.currentMode());
}

// Ctrl-Z gives the terminal back as it was before the program; after `fg`
// the program edits the line again and shows the prompt with what was typed.
TEST(TerminalDialogue, CtrlZAndFgBringTheEditingAndThePromptLineBack) {
  for (const Language& language :
       {Language{"German", {}, germanDialogue(), kGermanConversion},
        Language{"English", {"-e"}, englishDialogue(), kEnglishConversion}}) {
    SCOPED_TRACE(language.name);
    ScratchDirectory directory;
    TerminalRun run(directory.path(), language.arguments, Launch::underJobControl);
    const std::string screen = std::string(kClearScreen) + asShown(language.dialogue);
    ASSERT_EQ(run.read(screen.size()), screen);
    ASSERT_TRUE(typeAndExpect(run, {{"di", "di"}}));

    run.type(std::string(1, kCtrlZ));
    ASSERT_EQ(run.read(asShown(kStoppedNote).size()), asShown(kStoppedNote));
    expectSameMode(run.initialMode(), run.currentMode());

    // The terminal echoes "fg" itself now; the program then redraws its line.
    const std::string prompt = language.dialogue.substr(language.dialogue.rfind('\n') + 1);
    ASSERT_TRUE(typeAndExpect(run, {{"fg\r", "fg\r\n" + prompt + "di"}}));
    EXPECT_EQ(run.currentMode().c_lflag & (ECHO | ICANON), 0u);

    // And goes on editing: a second stop works as the first.
    ASSERT_TRUE(typeAndExpect(run, {{std::string(1, kDelete), std::string(kRubOut)},
                                    {std::string(1, kCtrlZ), asShown(kStoppedNote)},
                                    {"fg\r", "fg\r\n" + prompt + "d"},
                                    {"ives", "ives"}}));
    run.type("\r");
    EXPECT_EQ(run.readToEnd(), asShown(language.conversion));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
    expectSameMode(run.initialMode(), run.currentMode());
  }
}

// A refused command line touches no terminal mode, so a program started in
// the background (`kolvenbrisander -x &`) says why and how to call it, in
// its own name, and ends with 1 instead of being stopped.
TEST(TerminalDialogue, ARefusedCommandLineInTheBackgroundEndsWithoutTouchingTheTerminal) {
  const struct {
    const char* name;
    fs::path program;
  } programs[] = {{"kolvenbrisander", test_support::programUnderTest()},
                  {"kolvenbrisander-uddf", KOLVEN_UDDF_PROGRAM}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory directory;
    TerminalRun run(directory.path(), {"-x"}, Launch::inBackground, false, program.program);
    const std::string name = program.name;
    EXPECT_EQ(
        run.readToEnd(),
        asShown("      Falscher Kommandozeilen-Parameter ! / Wrong command line parameter !\n" +
                name + ": Aufruf / usage: " + name + " [-e]; mehr / more: man " + name + "\n"));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(directory.names(), std::vector<std::string>{"dives.log"});
    expectSameMode(run.initialMode(), run.currentMode());
  }
}

// Stopped from outside (kill -STOP), the program cannot give the terminal
// back itself; the shell does. After `fg` the program puts its own line
// editing back and shows the prompt with what was typed.
TEST(TerminalDialogue, AStopFromOutsideAndFgBringTheEditingBack) {
  ScratchDirectory directory;
  TerminalRun run(directory.path(), {"-e"}, Launch::underJobControl);
  const std::string screen = std::string(kClearScreen) + asShown(englishDialogue());
  ASSERT_EQ(run.read(screen.size()), screen);
  ASSERT_TRUE(typeAndExpect(run, {{"di", "di"}}));

  run.stopForegroundFromOutside();
  ASSERT_EQ(run.read(asShown(kStoppedNote).size()), asShown(kStoppedNote));
  expectSameMode(run.initialMode(), run.currentMode());

  const std::string prompt = englishDialogue().substr(englishDialogue().rfind('\n') + 1);
  ASSERT_TRUE(typeAndExpect(run, {{"fg\r", "fg\r\n" + prompt + "di"}, {"ves", "ves"}}));
  EXPECT_EQ(run.currentMode().c_lflag & (ECHO | ICANON), 0u);
  run.type("\r");
  EXPECT_EQ(run.readToEnd(), asShown(kEnglishConversion));
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
  expectSameMode(run.initialMode(), run.currentMode());
}

}  // namespace
}  // namespace kolvenbrisander
