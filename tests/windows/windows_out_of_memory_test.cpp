// The run's error stop on the Windows platform when memory has run out: the
// document in progress is dropped, the report and the line on standard error
// are written, and not one allocation is asked for on the way. And the
// program's last resort, when memory runs out before the run has begun. This
// program replaces operator new, so that a test can make every allocation
// fail; it is a program of its own so that no other test runs with that.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "logbook_builder.hpp"
#include "platform/program.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/windows_platform.hpp"
#include "udcf/udcf.hpp"
#include "windows_pipe.hpp"
#include "windows_scratch_directory.hpp"

namespace {

// While set, every allocation fails and is counted.
std::atomic<bool> allocationsFail{false};
std::atomic<int> refusedAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsFail) {
    ++refusedAllocations;
    throw std::bad_alloc();
  }
  if (void* memory = ::HeapAlloc(::GetProcessHeap(), 0, size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  if (memory != nullptr) {
    ::HeapFree(::GetProcessHeap(), 0, memory);
  }
}
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace kolvenbrisander::platform {
namespace {

using test_support::Pipe;

// The Windows console whose write number `failingWrite` finds no memory left,
// as a text built for it would, and from then on none at all. The report
// and the diagnostic line go to the Windows console as they are.
class ConsoleRunningOutOfMemory final : public Console {
 public:
  ConsoleRunningOutOfMemory(WindowsConsole& console, int failingWrite)
      : console_(console), failingWrite_(failingWrite) {}
  void clearScreen() override { console_.clearScreen(); }
  void write(std::string_view text) override {
    if (writes_++ == failingWrite_) {
      allocationsFail = true;
      throw std::bad_alloc();
    }
    console_.write(text);
  }
  std::string readLine() override { return console_.readLine(); }
  void writeReport(std::string_view text) noexcept override { console_.writeReport(text); }
  void writeDiagnostic(std::string_view text) noexcept override { console_.writeDiagnostic(text); }

 private:
  WindowsConsole& console_;
  int failingWrite_;
  int writes_ = 0;
};

std::string threeDiveLogbook() {
  test_support::Dive dive;
  dive.samples = test_support::plausibleProfile(40, 18.0, 3);
  return test_support::LogbookBuilder().add(dive).add(dive).add(dive).build();
}

TEST(WindowsOutOfMemory, TheErrorStopAllocatesNothing) {
  const std::string oldDocument = "the old document\r\n";
  // Before the document exists (the dialogue), and while the first and the
  // last dive are converted, the document half written.
  for (const int failingWrite : {0, 1, 3}) {
    SCOPED_TRACE(failingWrite);
    test_support::ScratchDirectory scratch;
    ASSERT_TRUE(test_support::writeWholeFile(L"dives.log", threeDiveLogbook()));
    ASSERT_TRUE(test_support::writeWholeFile(L"dives.udc", oldDocument));
    Pipe keyboard, screen, errors;
    keyboard.put("dives\n");
    WindowsConsole windowsConsole(keyboard.read, screen.write, errors.write);
    ConsoleRunningOutOfMemory console(windowsConsole, failingWrite);
    WindowsFileSystem files;
    WindowsClock clock;
    Platform services{console, files, clock};
    const std::vector<std::string> arguments;  // the German dialogue
    refusedAllocations = 0;
    const int exitCode = runConversion(services, arguments, udcf::kDocumentKind).exitCode;
    allocationsFail = false;

    EXPECT_EQ(refusedAllocations, 0) << "allocations asked for after memory ran out";
    EXPECT_EQ(exitCode, 12);
    const std::string shown = screen.drain();
    EXPECT_TRUE(shown.ends_with(".\r\n") &&
                shown.find("Runtime error 012 at ") != std::string::npos)
        << shown;
    EXPECT_EQ(errors.drain(), "kolvenbrisander: nicht genug Arbeitsspeicher\r\n");
    EXPECT_EQ(test_support::readWholeFile(L"dives.udc"), oldDocument);
    std::vector<std::wstring> left = test_support::ScratchDirectory::names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::wstring>{L"dives.log", L"dives.udc"}));
  }
}

// Given as the only parameter, it makes this program the converter with no
// memory at all (see main). It is longer than a string holds without memory
// of its own, so the parameters are what first asks for memory, before the
// run and its error stop have begun.
constexpr std::string_view kWithoutMemory = "--the-converter-with-no-memory-left";

// Starts this program as the converter with no memory, with the pipes as its
// standard handles; its exit code, or nothing when it could not be started.
std::optional<DWORD> runWithoutMemory(Pipe& keyboard, Pipe& screen, Pipe& errors) {
  std::wstring self(MAX_PATH + 1, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring commandLine = L"\"" + self + L"\" " + toWide(std::string(kWithoutMemory));
  for (const HANDLE handle : {keyboard.read, screen.write, errors.write}) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard.read;
  startup.hStdOutput = screen.write;
  startup.hStdError = errors.write;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return std::nullopt;
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hProcess);
  return exitCode;
}

// No memory from the start: the command line cannot be read, the run never
// begins, and the program ends as out of memory all the same, in English
// (the language asked for is not known yet), at no position.
TEST(WindowsOutOfMemory, BeforeTheRunTheLastResortEndsItAsOutOfMemory) {
  Pipe keyboard, screen, errors;
  keyboard.put("dives\n");
  keyboard.closeWrite();
  const std::optional<DWORD> exitCode = runWithoutMemory(keyboard, screen, errors);
  ASSERT_TRUE(exitCode.has_value()) << "not started: " << ::GetLastError();
  EXPECT_EQ(*exitCode, 12U);
  EXPECT_EQ(screen.drain(), "Runtime error 012 at 0000:0000.\r\n");
  EXPECT_EQ(errors.drain(), "kolvenbrisander: out of memory\r\n");
}

}  // namespace
}  // namespace kolvenbrisander::platform

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == kolvenbrisander::platform::kWithoutMemory) {
    allocationsFail = true;
    const int exitCode =
        kolvenbrisander::runProgram<kolvenbrisander::udcf::kDocumentKind>(argc, argv);
    allocationsFail = false;
    return exitCode;
  }
  // An allocation in a part of the stop that may not raise ends the program
  // here; say so rather than end without a word.
  std::set_terminate([] {
    std::fputs("terminated: an allocation where the error stop may not raise one\n", stderr);
    std::_Exit(3);
  });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
