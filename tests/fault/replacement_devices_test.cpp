// Replacing the document when it is a device or a FIFO: block and character
// devices, FIFOs written at their reader's pace, FIFOs and devices planted in
// shared directories, and links to a descriptor of the process. Whatever
// happens, the old document and every other file stay as they were unless
// the run succeeds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.hpp"
#include "replacement_support.hpp"

namespace kolvenbrisander::fault {
namespace {

namespace fs = std::filesystem;

// A loop device over a file of the test's own, so that the device's content
// can be compared without touching any real disk.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& backing) {
    const std::string command = "losetup --find --show " + backing.string() + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      std::array<char, 256> line{};
      if (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        device_ = std::string(line.data());
        while (!device_.empty() && device_.back() == '\n') {
          device_.pop_back();
        }
      }
      ::pclose(pipe);
    }
  }
  ~LoopDevice() {
    if (!device_.empty()) {
      const std::string command = "losetup -d " + device_;
      [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

std::string firstBytes(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

TEST(Devices, ABlockDeviceIsNeverWrittenACharacterDeviceStillIs) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to set up a loop device";
  }
  ScratchDirectory directory;
  directory.write("disk.img", std::string(64 * 1024, '\x5a'));
  const LoopDevice loop(directory / "disk.img");
  if (loop.device().empty()) {
    GTEST_SKIP() << "losetup could not set up a loop device here";
  }
  const std::string deviceBefore = firstBytes(loop.device(), 64 * 1024);
  ASSERT_EQ(deviceBefore, std::string(64 * 1024, '\x5a'));
  directory.write("dives.log", oneDiveLogbook());
  makeLink(directory / "dives.udc", loop.device());
  makeLink(directory / "null.udc", "/dev/null");
  fs::copy_file(directory / "dives.log", directory / "null.log");
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome refused = runProgram(directory.path(), "dives\n");
  EXPECT_EQ(refused.exitCode, EINVAL) << describe(refused);
  EXPECT_TRUE(endsWithRuntimeError(refused.output, EINVAL)) << describe(refused);
  EXPECT_EQ(refused.errors,
            "kolvenbrisander: cannot create \"dives.udc\": it is a block device, which is never "
            "written\n");
  EXPECT_EQ(firstBytes(loop.device(), 64 * 1024), deviceBefore);
  EXPECT_EQ(directory.describe(), before);

  const Outcome written = runProgram(directory.path(), "null\n");
  EXPECT_EQ(written.exitCode, 0) << describe(written);
  EXPECT_EQ(directory.describe(), before);
}

// A FIFO is written directly, at its reader's pace: a reader that falls
// behind makes the program wait, never fail, and gets the whole document.
TEST(Devices, AFifoGetsTheWholeDocumentAtItsReadersPace) {
  ScratchDirectory directory;
  // A document several times the size of a pipe.
  directory.write("dives.log", bulkyLogbook(40, 400));
  ASSERT_EQ(::mkfifo((directory / "dives.udc").c_str(), 0600), 0) << std::strerror(errno);
  ConversionDirectory regular(directory.read("dives.log"), OldDocument::none);
  const Outcome toFile = runProgram(regular.path(), "dives\n");
  ASSERT_EQ(toFile.exitCode, 0) << describe(toFile);

  // The reader is there before the program starts (a FIFO without one
  // cannot be opened for writing) and waits for data with poll, which,
  // unlike a read, does not take a FIFO that no writer has opened yet for
  // one at its end.
  const int fd = ::open((directory / "dives.udc").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::string received;
  std::thread reader([&] {
    // Fall behind, so that the pipe fills before anything is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char block[4096];
    for (pollfd ready{fd, POLLIN, 0}; ::poll(&ready, 1, 20'000) > 0;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        break;  // the writer closed it
      }
      received.append(block, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
  });
  const Outcome outcome = runProgram(directory.path(), "dives\n");
  reader.join();
  ::close(fd);

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  EXPECT_GT(received.size(), 4 * 65536u);
  const auto withoutDateLine = [](std::string text) {
    const std::size_t start = text.find("<!-- Date : ");
    return start == std::string::npos ? text
                                      : text.erase(start, text.find('\n', start) + 1 - start);
  };
  EXPECT_TRUE(withoutDateLine(received) == withoutDateLine(regular.read("dives.udc")))
      << "the FIFO's reader got " << received.size() << " bytes, not the document";
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
}

// ---------------------------------------------------------------------------
// FIFOs and devices planted in a shared directory: in a world-writable one,
// sticky or not, or in another user's, written only when they belong to the
// caller or to root.

struct PlantedSpecialFile {
  const char* name;
  uid_t caller;
  uid_t directoryOwner;
  mode_t directoryMode;
  uid_t fileOwner;
  bool device;  // a character device (the null device) instead of a FIFO
  bool written;
};

const PlantedSpecialFile kPlantedSpecialFiles[] = {
    {.name = "AnotherUsersFifoIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .fileOwner = kNobody,
     .device = false,
     .written = false},
    {.name = "AnotherUsersFifoIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .fileOwner = kNobody,
     .device = false,
     .written = false},
    {.name = "AnotherUsersDeviceIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .fileOwner = kNobody,
     .device = true,
     .written = false},
    {.name = "TheCallersOwnFifoIsWritten",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .fileOwner = kOtherUser,
     .device = false,
     .written = true},
    {.name = "RootsFifoIsWrittenForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 0777,
     .fileOwner = kRoot,
     .device = false,
     .written = true},
    {.name = "TheDirectoryOwnersFifoIsRefused",
     .caller = kRoot,
     .directoryOwner = kNobody,
     .directoryMode = 01777,
     .fileOwner = kNobody,
     .device = false,
     .written = false},
    {.name = "WithoutTheStickyBitAnotherUsersFifoIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 0777,
     .fileOwner = kNobody,
     .device = false,
     .written = false},
    {.name = "WithoutTheStickyBitAnotherUsersDeviceIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 0777,
     .fileOwner = kNobody,
     .device = true,
     .written = false},
    {.name = "InADirectoryOthersMayNotWriteAnotherUsersFifoIsWritten",
     .caller = kOtherUser,
     .directoryOwner = kOtherUser,
     .directoryMode = 0755,
     .fileOwner = kNobody,
     .device = false,
     .written = true},
    {.name = "InItsOwnersDirectoryTheirFifoIsRefused",
     .caller = kOtherUser,
     .directoryOwner = kNobody,
     .directoryMode = 0755,
     .fileOwner = kNobody,
     .device = false,
     .written = false},
};

void PrintTo(const PlantedSpecialFile& value, std::ostream* out) { *out << value.name; }

class PlantedSpecialFiles : public ::testing::TestWithParam<PlantedSpecialFile> {};

TEST_P(PlantedSpecialFiles, InOpenDirectoriesAreWrittenOnlyWhenTheCallersOrRoots) {
  const PlantedSpecialFile& planted = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the files and directories their owners";
  }
  ScratchDirectory scratch;
  setMode(scratch.path(), 0755);
  const fs::path shared = scratch / "shared";
  fs::create_directory(shared);
  setOwner(shared, planted.directoryOwner);
  setMode(shared, planted.directoryMode);
  scratch.write("shared/dives.log", oneDiveLogbook());
  setMode(shared / "dives.log", 0644);
  const fs::path target = shared / "dives.udc";
  const int made = planted.device ? ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3))
                                  : ::mkfifo(target.c_str(), 0666);
  ASSERT_EQ(made, 0) << std::strerror(errno);
  setMode(target, 0666);
  setOwner(target, planted.fileOwner);
  ASSERT_FALSE(HasFatalFailure());
  std::optional<FifoReader> reader;
  if (!planted.device) {
    reader.emplace(target);
    ASSERT_TRUE(reader->opened()) << std::strerror(errno);
  }
  const std::string before = scratch.describe();

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (planted.caller != kRoot) {
    options.user = planted.caller;
  }
  const Outcome outcome = runProgram(shared, "dives\n", options);

  if (planted.written) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(isCompleteDocument(reader->received()));
  } else {
    EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
    EXPECT_EQ(outcome.errors,
              "kolvenbrisander: cannot create \"dives.udc\": it is a FIFO or device in a "
              "world-writable directory, owned by neither you nor root, and is not written\n");
    if (reader) {
      EXPECT_EQ(reader->received(), "");
    }
  }
  EXPECT_EQ(scratch.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(SharedDirectories, PlantedSpecialFiles,
                         ::testing::ValuesIn(kPlantedSpecialFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Links to a descriptor of the process: written through it, as a pipe is.

struct DescriptorLink {
  const char* name;
  const char* target;
  bool toErrors;  // the descriptor is standard error, else standard output
};

const DescriptorLink kDescriptorLinks[] = {
    {.name = "DevStdout", .target = "/dev/stdout", .toErrors = false},
    {.name = "ProcSelfFd1", .target = "/proc/self/fd/1", .toErrors = false},
    {.name = "DevStderr", .target = "/dev/stderr", .toErrors = true},
};

void PrintTo(const DescriptorLink& value, std::ostream* out) { *out << value.name; }

class DescriptorLinks : public ::testing::TestWithParam<DescriptorLink> {};

TEST_P(DescriptorLinks, AreWrittenThroughTheDescriptor) {
  const DescriptorLink& link = GetParam();
  ConversionDirectory directory(oneDiveLogbook(), OldDocument::none);
  makeLink(directory / "dives.udc", link.target);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
  const std::string& stream = link.toErrors ? outcome.errors : outcome.output;
  const std::size_t start = stream.find(kDocumentStart);
  ASSERT_NE(start, std::string::npos) << describe(outcome);
  EXPECT_TRUE(isCompleteDocument(stream.substr(start))) << describe(outcome);
  if (link.toErrors) {
    EXPECT_EQ(start, 0u) << describe(outcome);
  }
  EXPECT_EQ(directory.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Devices, DescriptorLinks, ::testing::ValuesIn(kDescriptorLinks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvenbrisander::fault
