// The Windows console on a real console window: screen buffers and the
// keyboard's input queue, which tests can fill and read back. Wine makes a
// console window only for a program whose standard input is a terminal, so
// these run apart from the other tests, through run_on_console.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/windows_platform.hpp"
#include "windows_pipe.hpp"

namespace kolvenbrisander::platform {
namespace {

constexpr SHORT kColumns = 40;
constexpr SHORT kRows = 12;

// A screen buffer of its own, kColumns x kRows, for the console to write on;
// it is not shown.
class ScreenBuffer {
 public:
  ScreenBuffer()
      : handle_(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE)
        << "no console window: run this through run_on_console.sh";
    const SMALL_RECT window{0, 0, 1, 1};
    ::SetConsoleWindowInfo(handle_, TRUE, &window);
    EXPECT_TRUE(::SetConsoleScreenBufferSize(handle_, COORD{kColumns, kRows}));
  }
  ~ScreenBuffer() { ::CloseHandle(handle_); }
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  HANDLE handle() const { return handle_; }

  // A row's text, blanks at its end left out.
  std::string row(SHORT y) const {
    std::wstring text(static_cast<std::size_t>(kColumns), L'\0');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(handle_, text.data(), kColumns, COORD{0, y}, &got);
    text.resize(got);
    text.erase(text.find_last_not_of(L' ') + 1);
    return toUtf8(text);
  }
  std::vector<WORD> attributes() const {
    std::vector<WORD> all(static_cast<std::size_t>(kColumns) * kRows);
    DWORD got = 0;
    ::ReadConsoleOutputAttribute(handle_, all.data(), static_cast<DWORD>(all.size()), COORD{0, 0},
                                 &got);
    all.resize(got);
    return all;
  }
  COORD cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    ::GetConsoleScreenBufferInfo(handle_, &information);
    return information.dwCursorPosition;
  }

 private:
  HANDLE handle_;
};

using test_support::Pipe;

// Each stream is written as what it is, whatever the other is: to a console
// window as text (so that the umlauts show), to a file or pipe as UTF-8
// bytes. A dialogue on the console with its errors redirected (2>err.txt)
// is the usual case.
TEST(WindowsConsoleWindow, EachStreamIsWrittenAsWhatItIsWhateverTheOther) {
  for (const bool errorsOnTheScreen : {false, true}) {
    SCOPED_TRACE(errorsOnTheScreen ? "dialogue redirected, errors on the console"
                                   : "errors redirected");
    ScreenBuffer screen;
    Pipe keyboard, redirected;
    WindowsConsole console(keyboard.read, errorsOnTheScreen ? redirected.write : screen.handle(),
                           errorsOnTheScreen ? screen.handle() : redirected.write);
    console.write("Lese 1. TG: Tauchgänge\n");
    console.writeReport("Runtime error 100 at 0000:02BC.\n");
    console.writeDiagnostic("kolvenbrisander: \"Ägypten.log\" fehlt\n");
    if (errorsOnTheScreen) {
      EXPECT_EQ(screen.row(0), "kolvenbrisander: \"Ägypten.log\" fehlt");
      EXPECT_EQ(screen.row(1), "");
      EXPECT_EQ(redirected.drain(),
                "Lese 1. TG: Tauchgänge\r\nRuntime error 100 at 0000:02BC.\r\n");
    } else {
      EXPECT_EQ(screen.row(0), "Lese 1. TG: Tauchgänge");
      EXPECT_EQ(screen.row(1), "Runtime error 100 at 0000:02BC.");
      EXPECT_EQ(screen.row(2), "");
      EXPECT_EQ(redirected.drain(), "kolvenbrisander: \"Ägypten.log\" fehlt\r\n");
    }
    EXPECT_EQ(screen.cursor().X, 0);
    EXPECT_EQ(screen.cursor().Y, errorsOnTheScreen ? 1 : 2);
  }
}

// Every cell blank, in the colours now in use, and the cursor at the top
// left, where the dialogue then starts.
TEST(WindowsConsoleWindow, ClearingTheScreenBlanksEveryCellAndSendsTheCursorHome) {
  ScreenBuffer screen;
  Pipe keyboard, errors;
  WindowsConsole console(keyboard.read, screen.handle(), errors.write);
  const WORD earlier = FOREGROUND_RED | BACKGROUND_BLUE;
  const WORD now = FOREGROUND_GREEN | FOREGROUND_INTENSITY;
  ::SetConsoleTextAttribute(screen.handle(), earlier);
  for (SHORT y = 0; y < kRows; ++y) {
    const std::string line(static_cast<std::size_t>(kColumns), static_cast<char>('a' + y));
    DWORD written = 0;
    ::WriteConsoleOutputCharacterA(screen.handle(), line.data(), kColumns, COORD{0, y}, &written);
    ::FillConsoleOutputAttribute(screen.handle(), earlier, kColumns, COORD{0, y}, &written);
  }
  ::SetConsoleCursorPosition(screen.handle(), COORD{7, 9});
  ::SetConsoleTextAttribute(screen.handle(), now);
  ASSERT_EQ(screen.row(kRows - 1),
            std::string(static_cast<std::size_t>(kColumns), 'a' + kRows - 1));

  console.clearScreen();
  for (SHORT y = 0; y < kRows; ++y) {
    EXPECT_EQ(screen.row(y), "") << "row " << y;
  }
  const std::vector<WORD> attributes = screen.attributes();
  EXPECT_EQ(attributes.size(), static_cast<std::size_t>(kColumns) * kRows);
  EXPECT_EQ(std::count(attributes.begin(), attributes.end(), now),
            static_cast<long>(attributes.size()));
  EXPECT_EQ(screen.cursor().X, 0);
  EXPECT_EQ(screen.cursor().Y, 0);
}

// Typed keys, as the console's input queue holds them.
void type(HANDLE keyboard, std::wstring_view keys) {
  std::vector<INPUT_RECORD> records;
  for (const wchar_t key : keys) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
    record.Event.KeyEvent.uChar.UnicodeChar = key;
    records.push_back(record);
  }
  DWORD written = 0;
  EXPECT_TRUE(
      ::WriteConsoleInputW(keyboard, records.data(), static_cast<DWORD>(records.size()), &written));
}

// The console window's keyboard (CONIN$) or screen (CONOUT$), open for
// reading and writing; INVALID_HANDLE_VALUE when there is no console window.
HANDLE openConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A name typed at the console, after a program that left the console
// without line input (each key at once, no echo, Enter as a bare CR): the
// console's line editing is put back, and the name is the line as typed,
// blanks and all, without its line end or other control characters.
TEST(WindowsConsoleWindow, ATypedNameIsTheLineAsTypedWhateverModeTheConsoleWasLeftIn) {
  const HANDLE keyboard = openConsole(L"CONIN$");
  const HANDLE shown = openConsole(L"CONOUT$");
  ASSERT_NE(keyboard, INVALID_HANDLE_VALUE)
      << "no console window: run this through run_on_console.sh";
  ASSERT_NE(shown, INVALID_HANDLE_VALUE);
  struct Case {
    std::wstring_view keys;
    std::string name;
  };
  // Longer than one read from the console takes.
  const std::wstring longKeys = L"C:\\" + std::wstring(300, L'x') + L"\r";
  const Case cases[] = {
      {L"Tauchg\u00e4nge 2023\r", "Tauchgänge 2023"},
      {longKeys, "C:\\" + std::string(300, 'x')},
      {L" dives \r", " dives "},
      {L"C:\\Logs\\Gro\u00dfe Tiefe\r", "C:\\Logs\\Große Tiefe"},
      {L"di\x1avés\tx\r", "divésx"},
      // C1 controls, CSI among them, are control characters too.
      {L"di\u009b\u0085v\u009f\u0080es\r", "dives"},
      {L"\r", ""},
  };
  Pipe errors;
  WindowsConsole console(keyboard, shown, errors.write);
  // Started by Wine straight from a terminal, as by a double-click: no shell on the console.
  EXPECT_TRUE(console.ownsConsoleAlone());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::FlushConsoleInputBuffer(keyboard);
    ::SetConsoleMode(keyboard, 0);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ::GetConsoleScreenBufferInfo(shown, &before);
    type(keyboard, c.keys);
    auto line = std::async(std::launch::async, [&console] { return console.readLine(); });
    if (line.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      type(keyboard, L"\n");  // a line feed (Ctrl-Enter) ends even a read without line input
      line.get();
      FAIL() << "the typed line was never taken";
    }
    EXPECT_EQ(line.get(), c.name);
    // The console showed the name as it was typed.
    if (c.keys.find_first_of(L"\t\x1a\u009b") == std::wstring_view::npos) {
      std::wstring echo(c.keys.size() - 1, L'\0');
      DWORD got = 0;
      ::ReadConsoleOutputCharacterW(shown, echo.data(), static_cast<DWORD>(echo.size()),
                                    before.dwCursorPosition, &got);
      EXPECT_EQ(toUtf8(echo), c.name) << "not shown as typed";
    }
  }
  ::CloseHandle(shown);
  ::CloseHandle(keyboard);
}

// A typed name is at most 4096 bytes as the run holds it, in UTF-8: a longer
// line is refused (the console has shown it and its line end already).
TEST(WindowsConsoleWindow, ATypedLineLongerThanAnyNameIsRefused) {
  const HANDLE keyboard = openConsole(L"CONIN$");
  const HANDLE shown = openConsole(L"CONOUT$");
  ASSERT_NE(keyboard, INVALID_HANDLE_VALUE)
      << "no console window: run this through run_on_console.sh";
  struct Case {
    const char* what;
    std::wstring keys;
    bool refused;
  };
  const Case cases[] = {
      {"4096 letters", std::wstring(4096, L'x') + L"\r", false},
      {"4097 letters", std::wstring(4097, L'x') + L"\r", true},
      {"2048 umlauts, 4096 bytes", std::wstring(2048, L'\u00e4') + L"\r", false},
      {"2049 umlauts", std::wstring(2049, L'\u00e4') + L"\r", true},
  };
  Pipe errors;
  WindowsConsole console(keyboard, shown, errors.write);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::FlushConsoleInputBuffer(keyboard);
    type(keyboard, c.keys);
    auto line = std::async(std::launch::async, [&console] {
      try {
        return std::optional<std::string>(console.readLine());
      } catch (const SystemError& failure) {
        EXPECT_EQ(failure.refusal(), Refusal::nameTooLong);
        return std::optional<std::string>();
      }
    });
    if (line.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      type(keyboard, L"\n");
      line.get();
      FAIL() << "the typed line was never taken";
    }
    const std::optional<std::string> name = line.get();
    EXPECT_EQ(!name.has_value(), c.refused);
    if (name) {
      EXPECT_EQ(toWide(*name), c.keys.substr(0, c.keys.size() - 1));
    }
  }
  ::CloseHandle(shown);
  ::CloseHandle(keyboard);
}

}  // namespace
}  // namespace kolvenbrisander::platform
