// Replacing the document when someone works against it with links: links
// planted in shared directories on the way to the document or the logbook,
// and a link loop. Whatever happens, the old document and every other file
// stay as they were unless the run succeeds.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "fault_support.hpp"
#include "replacement_support.hpp"

namespace kolvenbrisander::fault {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Links planted in a shared directory.

// Where another user's link may stand on the way to a file of the caller's:
// as the document, behind the caller's own link, as a directory on the way of
// such a link, as the logbook, as a directory of both paths, or as the
// logbook one directory deeper, in a world-writable directory `pub` of the
// link's owner inside the shared one.
enum class Planted {
  document,
  behindTheCallersLink,
  onTheWayOfTheCallersLink,
  logbook,
  directory,
  logbookInAnOpenDirectory
};

// Who owns what in a shared directory, and whether the link there is
// followed.
struct PlantedLink {
  const char* name;
  uid_t caller;          // who runs the program
  uid_t directoryOwner;  // owner of the shared directory
  mode_t directoryMode;
  uid_t linkOwner;  // owner of the planted link
  Planted where;
  bool followed;
};

const PlantedLink kPlantedLinks[] = {
    {.name = "AnotherUsersLinkIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = false},
    {.name = "AnotherUsersLinkIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = false},
    {.name = "ALinkReachedThroughTheCallersOwnIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::behindTheCallersLink,
     .followed = false},
    {.name = "TheCallersOwnLinkIsFollowed",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kRoot,
     .where = Planted::document,
     .followed = true},
    {.name = "TheCallersOwnLinkIsFollowedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kOtherUser,
     .where = Planted::document,
     .followed = true},
    {.name = "RootsLinkIsFollowedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 0777,
     .linkOwner = kRoot,
     .where = Planted::document,
     .followed = true},
    {.name = "TheDirectoryOwnersLinkIsRefused",
     .caller = kRoot,
     .directoryOwner = kNobody,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = false},
    {.name = "WithoutTheStickyBitAnotherUsersLinkIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 0777,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = false},
    {.name = "WithoutTheStickyBitAnotherUsersLinkIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 0777,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = false},
    {.name = "InADirectoryOthersMayNotWriteAnotherUsersLinkIsFollowed",
     .caller = kOtherUser,
     .directoryOwner = kOtherUser,
     .directoryMode = 0755,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = true},
    {.name = "InADirectoryOnlyItsGroupMayWriteAnotherUsersLinkIsFollowed",
     .caller = kOtherUser,
     .directoryOwner = kOtherUser,
     .directoryMode = 0775,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = true},
    {.name = "ALinkOnTheWayOfTheCallersOwnIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::onTheWayOfTheCallersLink,
     .followed = false},
    {.name = "ALinkOnTheWayOfTheCallersOwnIsFollowedWhenItIsTheCallersToo",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kOtherUser,
     .where = Planted::onTheWayOfTheCallersLink,
     .followed = true},
    {.name = "AnotherUsersLinkAsTheLogbookIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::logbook,
     .followed = false},
    {.name = "AnotherUsersLinkAsTheLogbookIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::logbook,
     .followed = false},
    {.name = "TheCallersOwnLinkAsTheLogbookIsFollowed",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kOtherUser,
     .where = Planted::logbook,
     .followed = true},
    {.name = "AnotherUsersLinkToADirectoryIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::directory,
     .followed = false},
    {.name = "AnotherUsersLinkToADirectoryIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::directory,
     .followed = false},
    {.name = "TheDirectoryOwnersLinkToADirectoryIsRefused",
     .caller = kRoot,
     .directoryOwner = kNobody,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::directory,
     .followed = false},
    {.name = "AnotherUsersLinkAsTheLogbookOneDirectoryDeeperIsRefused",
     .caller = kRoot,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::logbookInAnOpenDirectory,
     .followed = false},
    {.name = "AnotherUsersLinkAsTheLogbookOneDirectoryDeeperIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kNobody,
     .where = Planted::logbookInAnOpenDirectory,
     .followed = false},
    {.name = "TheCallersOwnLinkAsTheLogbookOneDirectoryDeeperIsFollowed",
     .caller = kOtherUser,
     .directoryOwner = kRoot,
     .directoryMode = 01777,
     .linkOwner = kOtherUser,
     .where = Planted::logbookInAnOpenDirectory,
     .followed = true},
};

void PrintTo(const PlantedLink& value, std::ostream* out) { *out << value.name; }

class PlantedLinks : public ::testing::TestWithParam<PlantedLink> {};

constexpr std::string_view kRefusedLink =
    "it is a symbolic link in a world-writable directory, owned by neither you nor root, and is "
    "not followed";

std::string refusedLinkOnTheWay(const std::string& link) {
  return "the symbolic link \"" + link +
         "\" is in a world-writable directory, owned by neither you nor root, and is not followed";
}

TEST_P(PlantedLinks, InOpenDirectoriesAreFollowedOnlyWhenTheCallersOrRoots) {
  const PlantedLink& link = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the links and directories their owners";
  }
  ScratchDirectory scratch;
  setMode(scratch.path(), 0755);
  const fs::path shared = scratch / "shared";
  const fs::path hidden = scratch / "private";
  fs::create_directory(shared);
  fs::create_directory(hidden);
  setOwner(shared, link.directoryOwner);
  setMode(shared, link.directoryMode);
  // The files the link leads to belong to the caller, in a directory only
  // the caller may enter: just what an attacker wants to overwrite or read.
  scratch.write("private/notes.txt", kPrivateNotes);
  scratch.write("private/dives.log", oneDiveLogbook());
  scratch.write("private/dives.udc", kOldDocument);
  for (const char* name : {"notes.txt", "dives.log", "dives.udc"}) {
    setOwner(hidden / name, link.caller);
    setMode(hidden / name, 0600);
  }
  setOwner(hidden, link.caller);
  setMode(hidden, 0700);
  const std::string victim = (hidden / "notes.txt").string();
  fs::path directory = shared;  // where the program runs
  std::string typed = "dives\n";
  std::string victimName = "private/notes.txt";  // what a followed link replaces
  std::string refusedFile = "dives.udc";
  std::string reason = std::string(kRefusedLink);
  if (link.where != Planted::logbook && link.where != Planted::directory &&
      link.where != Planted::logbookInAnOpenDirectory) {
    scratch.write("shared/dives.log", oneDiveLogbook());
    setMode(shared / "dives.log", 0644);
  }
  switch (link.where) {
    case Planted::document: makeLink(shared / "dives.udc", victim, link.linkOwner); break;
    case Planted::behindTheCallersLink:
      makeLink(shared / "planted", victim, link.linkOwner);
      makeLink(shared / "dives.udc", "planted", link.caller);
      reason = refusedLinkOnTheWay("planted");
      break;
    case Planted::onTheWayOfTheCallersLink:
      makeLink(shared / "pub", hidden.string(), link.linkOwner);
      makeLink(shared / "dives.udc", "pub/notes.txt", link.caller);
      reason = refusedLinkOnTheWay("pub");
      break;
    case Planted::logbook:
      // The victim's private logbook, converted into a document anyone may read.
      makeLink(shared / "dives.log", (hidden / "dives.log").string(), link.linkOwner);
      victimName = "shared/dives.udc";
      refusedFile = "dives.log";
      break;
    case Planted::directory:
      makeLink(shared / "pub", hidden.string(), link.linkOwner);
      directory = scratch.path();
      typed = "shared/pub/dives\n";
      victimName = "private/dives.udc";
      refusedFile = "shared/pub/dives.log";
      reason = refusedLinkOnTheWay("shared/pub");
      break;
    case Planted::logbookInAnOpenDirectory:
      fs::create_directory(shared / "pub");
      setOwner(shared / "pub", link.linkOwner);
      setMode(shared / "pub", 0777);
      makeLink(shared / "pub/e.log", (hidden / "dives.log").string(), link.linkOwner);
      directory = scratch.path();
      typed = "shared/pub/e\n";
      victimName = "shared/pub/e.udc";
      refusedFile = "shared/pub/e.log";
      break;
  }
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = scratch.describe();

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (link.caller != kRoot) {
    options.user = link.caller;
  }
  const Outcome outcome = runProgram(directory, typed, options);

  if (link.followed) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(isCompleteDocument(scratch.read(victimName)));
  } else {
    // The logbook is refused as one that cannot be opened, the document as
    // one that cannot be created.
    const bool logbook = refusedFile.ends_with(".log");
    EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
    if (logbook) {
      EXPECT_TRUE(outcome.output.ends_with("\n File doesn't exist ! Please check filename !\n\n"))
          << describe(outcome);
    } else {
      EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
    }
    EXPECT_EQ(outcome.errors, std::string("kolvenbrisander: cannot ") +
                                  (logbook ? "open" : "create") + " \"" + refusedFile +
                                  "\": " + reason + "\n");
    EXPECT_EQ(scratch.describe(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinks, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Links, ALoopIsRefusedWithELOOPAndNothingPutInItsPlace) {
  ConversionDirectory directory(oneDiveLogbook(), OldDocument::none);
  makeLink(directory / "dives.udc", "loop");
  makeLink(directory / "loop", "dives.udc");
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = directory.describe();

  const Outcome outcome = runProgram(directory.path(), "dives\n");

  EXPECT_EQ(outcome.exitCode, ELOOP) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, ELOOP)) << describe(outcome);
  EXPECT_EQ(outcome.errors,
            "kolvenbrisander: cannot create \"dives.udc\": Too many levels of symbolic links\n");
  EXPECT_EQ(directory.describe(), before);
}

}  // namespace
}  // namespace kolvenbrisander::fault
