#include "platform/linux/linux_platform.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "platform/errors.hpp"
#include "platform/linux/error.hpp"
#include "platform/linux/job_control.hpp"
#include "platform/linux/process.hpp"
#include "platform/linux/screen_cells.hpp"
#include "support/utf8.hpp"

namespace kolvenbrisander::platform {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
constexpr int kErrors = STDERR_FILENO;

constexpr char kEndOfInput = 0x04;  // Ctrl-D
constexpr char kKillLine = 0x15;    // Ctrl-U
constexpr char kEraseWord = 0x17;   // Ctrl-W
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kEscape = 0x1B;

// The one-character forms of "ESC [" and "ESC O", which a terminal set to
// 8-bit controls sends for cursor and function keys, as a byte of their own
// or in UTF-8.
constexpr char32_t kSequenceIntroducer = 0x9B;
constexpr char32_t kSingleShiftThree = 0x8F;

// The bytes of an escape sequence after its "ESC [" or "ESC O": parameter
// and intermediate bytes, then one final byte.
constexpr unsigned char kSequenceFirst = 0x20;
constexpr unsigned char kFinalFirst = 0x40;
constexpr unsigned char kFinalLast = 0x7E;

// Characters that terminals show nothing for, or each as it likes: the C1
// controls U+0080 to U+009F, which a terminal draws nothing for or takes
// as the start of a control sequence, the line and paragraph separators
// and the noncharacters (U+FDD0 to U+FDEF and the last two code points of
// every plane), which one drops and another draws as a box.
bool isUnshown(char32_t character) {
  return (character >= 0x80 && character <= 0x9F) || character == 0x2028 || character == 0x2029 ||
         (character >= 0xFDD0 && character <= 0xFDEF) || (character & 0xFFFE) == 0xFFFE;
}

// Writes everything or returns the error number (0 on success); a break
// ends the wait of a write that cannot go on at once. A regular file never
// keeps a write waiting for a reader, so it is written plainly.
int writeAll(int fd, std::string_view text, bool regularFile) {
  while (!text.empty()) {
    checkUserBreak();
    const ssize_t written = regularFile ? ::write(fd, text.data(), text.size())
                                        : writeUnlessBroken(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Removes the line's last character as the screen shows it (a letter with
// its accents goes as one); returns the cells it took there.
std::size_t removeLastCharacter(std::string& line) {
  const ShownCharacter last = lastShownCharacter(line);
  line.resize(line.size() - last.byteCount);
  return last.cells;
}

// Removes the last word and the blanks after it (those at the end of the
// line), as the terminal's own word erase does; returns the cells they took.
std::size_t removeLastWord(std::string& line) {
  std::size_t cells = 0;
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
    ++cells;
  }
  while (!line.empty() && line.back() != ' ') {
    cells += removeLastCharacter(line);
  }
  return cells;
}

}  // namespace

LinuxConsole::LinuxConsole() {
  terminalInput_ = ::isatty(kInput) == 1;
  terminalOutput_ = ::isatty(kOutput) == 1;
  struct stat output {};
  regularOutput_ = ::fstat(kOutput, &output) == 0 && S_ISREG(output.st_mode);
}

void LinuxConsole::takeTerminal() {
  // Tried once: a terminal that refuses the mode is read as a pipe is.
  if (terminalTried_) {
    return;
  }
  terminalTried_ = true;
  if (terminalInput_ && ::tcgetattr(kInput, &savedMode_) == 0) {
    termios editing = savedMode_;
    editing.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHOCTL));
    editing.c_lflag |= ISIG;
    editing.c_cc[VMIN] = 1;
    editing.c_cc[VTIME] = 0;
    // TCSADRAIN, never TCSAFLUSH: keys typed ahead are kept, here for the
    // prompt and at the end for the shell.
    terminalModeSaved_ = ::tcsetattr(kInput, TCSADRAIN, &editing) == 0;
    if (terminalModeSaved_) {
      installJobControl(savedMode_, editing);
    }
  }
}

LinuxConsole::~LinuxConsole() {
  if (terminalModeSaved_) {
    removeJobControl();
    ::tcsetattr(kInput, TCSADRAIN, &savedMode_);
  }
}

void LinuxConsole::clearScreen() {
  takeTerminal();
  if (terminalOutput_) {
    write("\x1b[H\x1b[2J");
  }
}

void LinuxConsole::write(std::string_view text) {
  const int error = writeAll(kOutput, text, regularOutput_);
  if (error != 0) {
    throw posixError(Operation::consoleWrite, {}, error);
  }
  // The screen line the cursor is on, so that the prompt can be shown again.
  const std::size_t lineEnd = text.rfind('\n');
  if (lineEnd == std::string_view::npos) {
    screenLine_ += text;
  } else {
    screenLine_.assign(text.substr(lineEnd + 1));
  }
}

bool LinuxConsole::readInputByte(char& byte) {
  // Back from Ctrl-Z the shell has written on the screen meanwhile, so the
  // prompt and the line typed so far are shown again where the cursor now
  // stands; the wait for the key is interrupted by the continue for that.
  const auto redrawAfterStop = [this] {
    if (redrawRequested() && editing_) {
      write(prompt_ + line_);
    }
  };
  const ssize_t got = readUnlessBroken(kInput, &byte, 1, redrawAfterStop);
  if (got < 0) {
    throw posixError(Operation::consoleRead, {}, errno);
  }
  return got == 1;
}

std::string LinuxConsole::readLine() {
  takeTerminal();
  return terminalModeSaved_ ? editLine() : readPipedLine();
}

std::string LinuxConsole::editLine() {
  // Cursor and function keys arrive as escape sequences; none edits the line,
  // so the whole sequence is dropped. Any other byte met on the way is a key of
  // its own and is handed back (true): the key after a lone Escape, or a
  // control character that cuts a sequence short, so that a letter, Enter or
  // Backspace typed after Escape is never lost.
  const auto skipSequenceAfterIntroducer = [this](char& next) {
    while (readInputByte(next)) {
      const auto code = static_cast<unsigned char>(next);
      if (code >= kFinalFirst && code <= kFinalLast) {
        return false;
      }
      if (code < kSequenceFirst || code > kFinalLast) {
        return true;
      }
    }
    return false;
  };
  const auto skipEscapeSequence = [this, &skipSequenceAfterIntroducer](char& next) {
    if (!readInputByte(next)) {
      return false;
    }
    if (next != '[' && next != 'O') {
      return true;
    }
    return skipSequenceAfterIntroducer(next);
  };
  // Reads the rest of the UTF-8 character that `character` has begun. Only a
  // whole, well-formed character is kept (true); the bytes of a malformed
  // one are dropped, and the byte that broke it off is a key of its own,
  // handed back in `next` (keyPending true).
  const auto completeCharacter = [this](std::string& character, char& next, bool& keyPending) {
    const std::size_t length =
        support::utf8SequenceLength(static_cast<unsigned char>(character.front()));
    while (length > 0 && character.size() < length) {
      if (!readInputByte(next)) {
        return false;
      }
      character.push_back(next);
      const support::Utf8Character read = support::readUtf8(character, 0);
      if (!read.wellFormed && read.byteCount < character.size()) {
        keyPending = true;
        return false;
      }
    }
    return length > 0;
  };

  prompt_ = screenLine_;
  line_.clear();
  editing_ = true;
  char byte = 0;
  // A key read while skipping an escape sequence or a broken-off character.
  bool keyPending = false;
  while (keyPending || readInputByte(byte)) {
    keyPending = false;
    if (byte == '\r' || byte == '\n') {
      break;
    }
    if (byte == kEndOfInput && line_.empty()) {
      break;  // as at the end of piped input: the line so far, empty
    }
    if (byte == kBackspace || byte == kDelete || byte == kKillLine || byte == kEraseWord) {
      eraseFromLine(byte);
      continue;
    }
    if (byte == kEscape) {
      keyPending = skipEscapeSequence(byte);
      continue;
    }
    if (static_cast<unsigned char>(byte) < ' ') {
      continue;  // other control characters are not part of a name
    }
    // Only what the screen shows goes into the name: the terminal draws
    // nothing for a C1 control or a byte that is not UTF-8 (nor, as a rule,
    // for the other characters of isUnshown()), so a later Backspace would
    // take back a character the screen does not show. The
    // 8-bit forms of "ESC [" and "ESC O" start a sequence, as those do.
    const char32_t code = static_cast<unsigned char>(byte);
    if (code == kSequenceIntroducer || code == kSingleShiftThree) {
      keyPending = skipSequenceAfterIntroducer(byte);
      continue;
    }
    std::string character(1, byte);
    if (!completeCharacter(character, byte, keyPending)) {
      continue;
    }
    const char32_t value = support::readUtf8(character, 0).value;
    if (value == kSequenceIntroducer || value == kSingleShiftThree) {
      keyPending = skipSequenceAfterIntroducer(byte);
      continue;
    }
    if (isUnshown(value)) {
      continue;
    }
    line_ += character;
    write(character);
    if (isPastLongestName(line_)) {
      refuseLongName();
    }
  }
  editing_ = false;
  write("\n");
  return std::move(line_);
}

std::string LinuxConsole::readPipedLine() {
  // In blocks; what comes after the line end in the same block is dropped
  // with it (nothing else reads the program's standard input). Never more
  // than a name may hold is read, so endless input cannot hold the program.
  std::string line;
  std::array<char, kLongestName + 2> block{};
  for (bool ended = false; !ended;) {
    const std::size_t wanted = std::min(block.size(), kLongestName + 2 - line.size());
    const ssize_t got = readUnlessBroken(kInput, block.data(), wanted);
    if (got < 0) {
      throw posixError(Operation::consoleRead, {}, errno);
    }
    const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    const std::size_t lineEnd = bytes.find('\n');
    ended = got == 0 || lineEnd != std::string_view::npos;
    line.append(bytes.substr(0, lineEnd));
    if (isPastLongestName(line)) {
      refuseLongName();
    }
  }
  dropCarriageReturn(line);
  // Standard output then reads as the screen would after typing the line.
  write(line);
  write("\n");
  return line;
}

void LinuxConsole::eraseFromLine(char key) {
  if (line_.empty()) {
    return;
  }
  const bool joinedThePrompt = startsWithZeroWidth(line_);
  std::size_t cells = 0;
  if (key == kKillLine) {
    cells = cellsOf(line_);
    line_.clear();
  } else if (key == kEraseWord) {
    cells = removeLastWord(line_);
  } else {
    cells = removeLastCharacter(line_);
  }
  // Each cell back, blank, back again; a wide character takes two of these.
  std::string erase;
  for (std::size_t i = 0; i < cells; ++i) {
    erase += "\b \b";
  }
  // A line that began with a combining mark or another zero-width character
  // has put it on the prompt's last cell; once the line is empty that cell is
  // written anew, plain.
  const char promptEnd = prompt_.empty() ? '\0' : prompt_.back();
  if (joinedThePrompt && line_.empty() && promptEnd >= ' ' && promptEnd < kDelete) {
    erase += '\b';
    erase += promptEnd;
  }
  if (!erase.empty()) {
    write(erase);
  }
}

void LinuxConsole::writeReport(std::string_view text) noexcept { writeOnTheWayOut(kOutput, text); }

void LinuxConsole::writeDiagnostic(std::string_view text) noexcept {
  writeOnTheWayOut(kErrors, text);
}

void LinuxConsole::refuseLongName() {
  editing_ = false;
  write("\n");
  throw posixError(Operation::consoleRead, {}, ENAMETOOLONG, Refusal::nameTooLong);
}

}  // namespace kolvenbrisander::platform
