#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace kolvenbrisander::test_support {

// One anonymous pipe, large enough for all that a test writes to it: what is
// written at one end is read at the other.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 1 << 16)); }
  ~Pipe() {
    closeWrite();
    ::CloseHandle(read);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void put(std::string_view bytes) {
    DWORD written = 0;
    EXPECT_TRUE(
        ::WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  void closeWrite() {
    if (write != nullptr) {
      ::CloseHandle(write);
      write = nullptr;
    }
  }
  // Everything written so far, once the writing end is closed.
  std::string drain() {
    closeWrite();
    std::string bytes;
    char buffer[512];
    DWORD got = 0;
    while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes.append(buffer, got);
    }
    return bytes;
  }
};

}  // namespace kolvenbrisander::test_support
