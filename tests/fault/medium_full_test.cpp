// A medium that fills up while the document is written: error 101, and the
// earlier document and the directory stay exactly as they were.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "fault_support.hpp"
#include "in_memory_run.hpp"

namespace kolvenbrisander::fault {
namespace {

constexpr std::string_view kNoSpace =
    "kolvenbrisander: cannot write \"dives.udc\": No space left on device\n";

// A small tmpfs mounted for one test, unmounted when it ends.
class SmallMedium {
 public:
  SmallMedium(const std::filesystem::path& mountPoint, std::string_view size) : path_(mountPoint) {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + std::string(size);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error_ = errno;
    }
  }
  ~SmallMedium() {
    if (error_ == 0) {
      ::umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallMedium(const SmallMedium&) = delete;
  SmallMedium& operator=(const SmallMedium&) = delete;

  int mountError() const { return error_; }

 private:
  std::filesystem::path path_;
  int error_ = 0;
};

TEST(FullMedium, TmpfsFillsUpWhileTheDocumentIsWritten) {
  ScratchDirectory scratch;
  const SmallMedium medium(scratch / "medium", "64k");
  if (medium.mountError() != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(medium.mountError())
                 << "); the full medium is still tried through /dev/full and in memory";
  }
  // About 15 KB of logbook that makes well over 64 KB of document.
  const std::string logbook = bulkyLogbook(4, 1500);
  ASSERT_LT(logbook.size(), 20000u);
  scratch.write("medium/dives.log", logbook);
  scratch.write("medium/dives.udc", kOldDocument);
  const std::string before = scratch.describe();

  const Outcome outcome = runProgram(scratch / "medium", "dives\n");
  EXPECT_EQ(outcome.exitCode, 101) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, 101)) << describe(outcome);
  EXPECT_EQ(outcome.errors, kNoSpace);
  EXPECT_EQ(scratch.describe(), before);
}

// A document that is a link to a device that is always full: the device is
// written directly, fails, and the link stays.
TEST(FullMedium, LinkToDevFullFailsWith101) {
  if (!std::filesystem::is_character_file("/dev/full")) {
    GTEST_SKIP() << "this system has no /dev/full";
  }
  ConversionDirectory directory(bulkyLogbook(1, 40), OldDocument::none);
  std::filesystem::create_symlink("/dev/full", directory / "dives.udc");
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n");
  EXPECT_EQ(outcome.exitCode, 101) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, 101)) << describe(outcome);
  EXPECT_EQ(outcome.errors, kNoSpace);
  EXPECT_EQ(directory.describe(), before);
}

// A write() that takes nothing says only that there is no room left: the
// run fails as on a full medium, whether the medium is full from the first
// byte of the document or fills up within a write that takes part of it.
TEST(FullMedium, AWriteThatTakesNothingFailsWith101) {
  for (const int room : {0, 100}) {
    for (const bool oldDocument : {true, false}) {
      SCOPED_TRACE("room for " + std::to_string(room) + " bytes" +
                   (oldDocument ? ", over an old document" : ", new"));
      ConversionDirectory directory(bulkyLogbook(1, 40),
                                    oldDocument ? OldDocument::udc : OldDocument::none);
      const std::string before = directory.describe();
      LaunchOptions options;
      preloadFileOperationLibrary(options);
      options.environment.push_back("KOLVEN_MEDIUM_ROOM=" + std::to_string(room));

      const Outcome outcome = runProgram(directory.path(), "dives\n", options);
      EXPECT_EQ(outcome.exitCode, 101) << describe(outcome);
      EXPECT_TRUE(endsWithRuntimeError(outcome.output, 101)) << describe(outcome);
      EXPECT_EQ(outcome.errors, kNoSpace);
      EXPECT_EQ(directory.describe(), before);
    }
  }
}

// A write that a signal cuts short before it takes anything is made again:
// the document is that of a run without interruptions (but for its date).
TEST(FullMedium, AnInterruptedWriteIsMadeAgain) {
  const auto document = [](bool interrupted) {
    ConversionDirectory directory(bulkyLogbook(3, 400), OldDocument::none);
    LaunchOptions options;
    if (interrupted) {
      preloadFileOperationLibrary(options);
      options.environment.push_back("KOLVEN_INTERRUPTED_WRITES=1");
    }
    const Outcome outcome = runProgram(directory.path(), "dives\n", options);
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    if (!std::filesystem::exists(directory / "dives.udc")) {
      return std::string();
    }
    std::string text = directory.read("dives.udc");
    const std::size_t date = text.find("<!-- Date : ");
    if (date != std::string::npos) {
      text.erase(date, text.find('\n', date) - date);
    }
    return text;
  };
  const std::string plain = document(false);
  ASSERT_TRUE(plain.ends_with("</profile>\r\n"));
  EXPECT_EQ(document(true), plain);
}

// In memory the medium can be made exactly as large as needed: one byte short
// of the document fails, the document's own size succeeds. The large logbook
// makes a document of several output blocks, so the medium fills up in the
// middle of the conversion and not only at its end.
TEST(FullMedium, InMemoryCapacityAroundTheDocumentSize) {
  for (const int dives : {2, 40}) {
    const std::string logbook = bulkyLogbook(dives, 1000);
    const auto runWith = [&logbook](std::optional<std::size_t> capacity) {
      auto run = std::make_unique<test_support::InMemoryRun>();
      run->console.input = "dives\n";
      run->files.files["dives.log"] = logbook;
      run->files.files["dives.udc"] = kOldDocument;
      run->files.documentCapacity = capacity;
      run->run({"-e"});
      return run;
    };
    const auto reference = runWith(std::nullopt);
    ASSERT_EQ(reference->exitCode, 0);
    const std::size_t size = reference->file("dives.udc")->size();

    for (const std::size_t capacity : {std::size_t{0}, size / 2, size - 1}) {
      SCOPED_TRACE("dives " + std::to_string(dives) + ", capacity " + std::to_string(capacity) +
                   " of " + std::to_string(size));
      const auto run = runWith(capacity);
      EXPECT_EQ(run->exitCode, 101);
      EXPECT_TRUE(endsWithRuntimeError(run->console.screen, 101)) << run->console.screen;
      EXPECT_EQ(run->console.diagnostics, kNoSpace);
      EXPECT_EQ(run->file("dives.udc"), kOldDocument);
      EXPECT_EQ(run->files.commits, 0);
      EXPECT_EQ(run->files.files.size(), 2u);
    }
    const auto exact = runWith(size);
    EXPECT_EQ(exact->exitCode, 0);
    EXPECT_EQ(exact->file("dives.udc"), reference->file("dives.udc"));
  }
  // Half the capacity of the large document is used up long before its last dive.
  const std::string logbook = bulkyLogbook(40, 1000);
  test_support::InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = logbook;
  run.files.documentCapacity = 400 * 1024;
  EXPECT_EQ(run.run({"-e"}), 101);
  EXPECT_EQ(run.console.screen.find(" writing   40. dive profile"), std::string::npos)
      << run.console.screen;
}

}  // namespace
}  // namespace kolvenbrisander::fault
