#include "platform/windows/windows_platform.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "platform/windows/error.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/text.hpp"

namespace kolvenbrisander::platform {

namespace {

// UTF-16 units taken from the console per ReadConsoleW call.
constexpr DWORD kConsoleReadUnits = 256;
// After a console read that delivered nothing, how long to wait for the
// control handler (on its own thread) to report the Ctrl-C that caused it.
constexpr int kBreakWaitSteps = 20;
constexpr DWORD kBreakWaitStepMilliseconds = 10;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

// Bytes of a text converted and written at a time.
constexpr std::size_t kPieceBytes = 4096;

// Writes a piece of UTF-8 to a console window as UTF-16; returns the Win32
// error code (0 on success).
DWORD writeToConsole(HANDLE handle, std::string_view utf8) noexcept {
  std::array<wchar_t, kPieceBytes> wide;
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                          wide.data(), static_cast<int>(wide.size()));
  std::wstring_view rest(wide.data(), units > 0 ? static_cast<std::size_t>(units) : 0);
  while (!rest.empty()) {
    DWORD written = 0;
    if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) {
      return ::GetLastError();
    }
    rest.remove_prefix(written);
  }
  return 0;
}

// Writes bytes to a pipe or file; returns the Win32 error code (0 on success).
DWORD writeToFile(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return ::GetLastError();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

// Writes all of `text` with CR LF line ends, or returns the Win32 error code
// (0 on success). It is converted piece by piece on the stack and nothing is
// allocated: the error report comes this way also when memory has run out.
DWORD writeAll(HANDLE handle, bool console, std::string_view text) noexcept {
  std::array<char, kPieceBytes> piece;
  char previous = '\0';
  while (!text.empty()) {
    const CrLfPiece converted = withCrLf(text, piece, previous);
    text.remove_prefix(converted.taken);
    const std::string_view bytes(piece.data(), converted.written);
    const DWORD error = console ? writeToConsole(handle, bytes) : writeToFile(handle, bytes);
    if (error != 0) {
      return error;
    }
  }
  return 0;
}

// A console read that ends with no line end was cut short by Ctrl-C; the
// handler that reports it runs on a thread of its own and may come a moment
// later.
void awaitPendingBreak() {
  for (int step = 0; step < kBreakWaitSteps && !userBreakRequested(); ++step) {
    ::Sleep(kBreakWaitStepMilliseconds);
  }
  checkUserBreak();
}

}  // namespace

WindowsConsole::WindowsConsole()
    : WindowsConsole(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                     ::GetStdHandle(STD_ERROR_HANDLE)) {}

WindowsConsole::WindowsConsole(HANDLE input, HANDLE output, HANDLE errors)
    : input_(input),
      output_(output),
      errors_(errors),
      consoleInput_(isConsole(input)),
      consoleOutput_(isConsole(output)),
      consoleErrors_(isConsole(errors)) {}

void WindowsConsole::clearScreen() {
  checkUserBreak();
  if (!consoleOutput_) {
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(output_, &screen)) {
    throw windowsError(Operation::consoleWrite, {}, ::GetLastError());
  }
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  if (!::FillConsoleOutputCharacterW(output_, L' ', cells, home, &done) ||
      !::FillConsoleOutputAttribute(output_, screen.wAttributes, cells, home, &done) ||
      !::SetConsoleCursorPosition(output_, home)) {
    throw windowsError(Operation::consoleWrite, {}, ::GetLastError());
  }
}

void WindowsConsole::write(std::string_view text) {
  checkUserBreak();
  const DWORD error = writeAll(output_, consoleOutput_, text);
  if (error != 0) {
    throw windowsError(Operation::consoleWrite, {}, error);
  }
}

std::string WindowsConsole::readLine() {
  return consoleInput_ ? readConsoleLine() : readPipedLine();
}

std::string WindowsConsole::readConsoleLine() {
  // The console edits the line itself (echo, Backspace, cursor keys, its
  // history) and hands it over with CR LF once Enter is pressed.
  DWORD mode = 0;
  if (::GetConsoleMode(input_, &mode)) {
    ::SetConsoleMode(input_, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  }
  std::wstring name;
  for (;;) {
    checkUserBreak();
    std::array<wchar_t, kConsoleReadUnits> units{};
    DWORD got = 0;
    if (!::ReadConsoleW(input_, units.data(), kConsoleReadUnits, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_OPERATION_ABORTED) {
        awaitPendingBreak();
      }
      throw windowsError(Operation::consoleRead, {}, error);
    }
    if (got == 0) {
      awaitPendingBreak();
      break;  // the input has ended
    }
    // The line end, and other control characters (Ctrl-Z for one, and the
    // C1 controls U+0080 to U+009F, for which a terminal shows nothing or
    // which it takes as the start of a control sequence), are not part of a
    // name.
    for (const wchar_t unit : std::wstring_view(units.data(), got)) {
      if (unit >= L' ' && !(unit >= 0x80 && unit <= 0x9F)) {
        name.push_back(unit);
      }
    }
    // Counted as the name is held, in UTF-8; a surrogate whose pair is
    // still to come counts with it.
    std::wstring_view counted(name);
    if (!counted.empty() && IS_HIGH_SURROGATE(counted.back())) {
      counted.remove_suffix(1);
    }
    if (toUtf8(counted).size() > kLongestName) {
      // The console has shown the line and its line end already.
      refuseLongName(false);
    }
    if (units[got - 1] == L'\n') {
      break;
    }
  }
  return toUtf8(name);
}

std::string WindowsConsole::readPipedLine() {
  // In blocks, but never past the line end: whatever follows the line stays
  // for the later commands of a script that read the same standard input.
  // Never more than a name may hold is read, so endless input cannot hold
  // the program.
  std::string line;
  std::array<char, kLongestName + 2> block{};
  for (bool ended = false; !ended;) {
    checkUserBreak();
    const std::size_t wanted = block.size() - std::min(line.size(), block.size());
    const std::size_t got = readUpToLineEnd(std::span<char>(block.data(), wanted));
    const std::string_view bytes(block.data(), got);
    const std::size_t lineEnd = bytes.find('\n');
    ended = got == 0 || lineEnd != std::string_view::npos;
    line.append(bytes.substr(0, lineEnd));
    if (isPastLongestName(line)) {
      refuseLongName(true);
    }
  }
  dropCarriageReturn(line);
  // From here on the name is UTF-8, whatever the pipe delivered; a name in
  // the console's code page may grow past the longest name on the way.
  line = utf8FromConsoleInput(line);
  if (line.size() > kLongestName) {
    refuseLongName(true);
  }
  // Standard output then reads as the screen would after typing the line.
  write(line);
  write("\n");
  return line;
}

std::size_t WindowsConsole::readUpToLineEnd(std::span<char> buffer) {
  // A pipe shows what it holds without giving it away: only that much, up
  // to and with the line end, is taken. When it holds nothing yet, one byte
  // is waited for.
  DWORD available = 0;
  DWORD peeked = 0;
  if (::PeekNamedPipe(input_, buffer.data(), static_cast<DWORD>(buffer.size()), &peeked, &available,
                      nullptr)) {
    if (peeked == 0) {
      return readInput(buffer.first(1));
    }
    const std::size_t lineEnd = std::string_view(buffer.data(), peeked).find('\n');
    return readInput(buffer.first(lineEnd == std::string_view::npos ? peeked : lineEnd + 1));
  }
  // A file is read a block at a time and left just after the line end.
  // Anything else that cannot be peeked at (a Linux pipe or device under
  // Wine) gives its block whole; what follows the line end in it is lost.
  const std::size_t got = readInput(buffer);
  const std::size_t lineEnd = std::string_view(buffer.data(), got).find('\n');
  if (lineEnd != std::string_view::npos && ::GetFileType(input_) == FILE_TYPE_DISK) {
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(got - lineEnd - 1);
    ::SetFilePointerEx(input_, back, nullptr, FILE_CURRENT);
  }
  return got;
}

std::size_t WindowsConsole::readInput(std::span<char> buffer) {
  DWORD got = 0;
  if (!::ReadFile(input_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return 0;  // the writing end has closed: the input has ended
    }
    throw windowsError(Operation::consoleRead, {}, error);
  }
  return got;
}

void WindowsConsole::refuseLongName(bool endTheLine) {
  // A piped line is not echoed; what is written next starts on a line of its own.
  if (endTheLine) {
    write("\n");
  }
  throw windowsError(Operation::consoleRead, {}, ERROR_FILENAME_EXCED_RANGE)
      .refusedAs(Refusal::nameTooLong);
}

void WindowsConsole::writeReport(std::string_view text) noexcept {
  writeAll(output_, consoleOutput_, text);
}

void WindowsConsole::writeDiagnostic(std::string_view text) noexcept {
  writeAll(errors_, consoleErrors_, text);
}

bool WindowsConsole::ownsConsoleAlone() const noexcept {
  std::array<DWORD, 2> processes{};
  return ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

void WindowsConsole::waitForEnter(std::string_view prompt) noexcept {
  try {
    write(prompt);
    readLine();
  } catch (...) {
    // Nothing is left to do: the run has already ended.
  }
}

}  // namespace kolvenbrisander::platform
