#pragma once

// What the tests of replacing a document share: files and links set up as
// root for other users, a copy of the program anyone may start, a reader of
// a FIFO, and how a complete document starts and ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {

inline const std::string kPrivateNotes = "root's private notes\n";
inline constexpr std::string_view kDocumentStart = "<profile udcf=\"1\">\r\n";
inline constexpr std::string_view kDocumentEnd = "</repgroup>\r\n</profile>\r\n";

inline bool runningAsRoot() { return ::geteuid() == 0; }

inline void setMode(const std::filesystem::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

inline void setOwner(const std::filesystem::path& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path << ": " << std::strerror(errno);
}

inline void makeLink(const std::filesystem::path& link, const std::string& target,
                     std::optional<uid_t> owner = {}) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link << ": " << std::strerror(errno);
  if (owner) {
    setOwner(link, *owner);
  }
}

inline struct stat statOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
  return info;
}

inline bool isCompleteDocument(const std::string& text) {
  return text.starts_with(kDocumentStart) && text.ends_with(kDocumentEnd);
}

// A copy of the program where every user may start it: the build tree may
// lie where an unprivileged user cannot reach.
class ProgramForAnyone {
 public:
  ProgramForAnyone() {
    ::chmod(home_.path().c_str(), 0755);
    std::filesystem::copy_file(programUnderTest(), path());
  }
  std::filesystem::path path() const { return home_ / "kolvenbrisander"; }

 private:
  ScratchDirectory home_;
};

inline constexpr uid_t kRoot = 0;

// Reads a FIFO from before the program starts until its writer closes it.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& fifo)
      : path_(fifo), fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    thread_ = std::thread([this] {
      char block[4096];
      for (pollfd ready{fd_, POLLIN, 0}; ::poll(&ready, 1, 20'000) > 0;) {
        const ssize_t got = ::read(fd_, block, sizeof block);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
          break;
        }
        received_.append(block, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      }
    });
  }
  ~FifoReader() { received(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool opened() const { return fd_ >= 0; }

  // Everything that was written; ends the reading (a writer of the test's
  // own comes and goes, for a FIFO that no one else opened).
  const std::string& received() {
    if (thread_.joinable()) {
      const int poke = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (poke >= 0) {
        ::close(poke);
      }
      thread_.join();
      ::close(fd_);
    }
    return received_;
  }

 private:
  std::filesystem::path path_;
  int fd_;
  std::thread thread_;
  std::string received_;
};

}  // namespace kolvenbrisander::fault
