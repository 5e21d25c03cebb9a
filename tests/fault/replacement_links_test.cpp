// Replacing the document when someone works against it with links: links
// planted in shared directories and in other users' directories on the way
// to the document or the logbook, and a link loop. Whatever happens, the old
// document and every other file stay as they were unless the run succeeds.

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
    {.name = "InADirectoryItsGroupMayWriteAnotherUsersLinkIsRefused",
     .caller = kOtherUser,
     .directoryOwner = kOtherUser,
     .directoryMode = 0775,
     .linkOwner = kNobody,
     .where = Planted::document,
     .followed = false},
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

// ---------------------------------------------------------------------------
// Directories of other users on the way: once a path has passed one, only the
// caller's and root's links are followed, wherever the path goes from there.

constexpr uid_t kThirdUser = 65532;

// What every case starts with below the scratch directory: the caller's
// private directory `private` (dives.log, dives.udc and notes.txt, 0600), a
// directory `plain` of root's that only root may write, and root's sticky,
// world-writable `st` with nobody's world-writable `st/pub` in it.
struct Scene {
  const ScratchDirectory& scratch;
  uid_t caller;

  void directory(const char* path, uid_t owner, mode_t mode) const {
    fs::create_directory(scratch / path);
    setOwner(scratch / path, owner);
    setMode(scratch / path, mode);
  }
  void logbook(const char* path, uid_t owner) const {
    scratch.write(path, oneDiveLogbook());
    setOwner(scratch / path, owner);
    setMode(scratch / path, 0644);
  }
  void link(const char* path, const std::string& target, uid_t owner) const {
    makeLink(scratch / path, target, owner);
  }
};

struct OthersDirectoryCase {
  const char* name;
  uid_t caller;
  void (*build)(const Scene&);
  const char* typed;  // from `runIn` in the scratch directory
  // The line on standard error of a refusal, or empty when the run converts
  // into `document`.
  const char* errors;
  const char* document;
  const char* runIn = ".";
};

// The attacks: links of another user's in a directory of theirs inside the
// sticky one lead to the caller's private logbook and to a place the other
// user may read, or to a private file of the caller's.
void linksToThePrivateLogbookAndAPublicDocument(const Scene& scene) {
  scene.directory("st/mine", kNobody, 0755);
  scene.link("st/mine/g.log", "../../private/dives.log", kNobody);
  scene.link("st/mine/g.udc", "../pub/leak.udc", kNobody);
}

void aLinkToAPrivateFileBesideTheirOwnLogbook(const Scene& scene) {
  scene.directory("st/mine", kNobody, 0755);
  scene.logbook("st/mine/f.log", kNobody);
  scene.link("st/mine/f.udc", "../../private/notes.txt", kNobody);
}

// Another user's directory in one of a second user's: the link is the
// second one's.
void aChainThroughTwoUsersDirectories(const Scene& scene) {
  scene.directory("st/mine", kNobody, 0755);
  scene.directory("st/mine/theirs", kThirdUser, 0755);
  scene.logbook("st/mine/theirs/g.log", kThirdUser);
  scene.link("st/mine/theirs/g.udc", "../../../private/notes.txt", kThirdUser);
}

// The caller's own link leads out of the shared directory again, by ".." or
// from /, into `plain`, where the link found belongs to another user.
void anotherUsersLinkInPlain(const Scene& scene) {
  scene.logbook("plain/g.log", kRoot);
  scene.link("plain/g.udc", "../private/notes.txt", kNobody);
}

void backByDotDot(const Scene& scene) {
  anotherUsersLinkInPlain(scene);
  scene.link("st/hop", "../plain", scene.caller);
}

void backFromTheRoot(const Scene& scene) {
  anotherUsersLinkInPlain(scene);
  scene.link("st/hop", (scene.scratch / "plain").string(), scene.caller);
}

// What stays legitimate.
void theCallersOwnDirectoryAndLinks(const Scene& scene) {
  scene.directory("st/own", scene.caller, 0755);
  scene.link("st/own/g.log", "../../private/dives.log", scene.caller);
  scene.link("st/own/g.udc", "../../private/dives.udc", scene.caller);
}

void rootsLinksInAnotherUsersDirectory(const Scene& scene) {
  scene.directory("st/mine", kNobody, 0755);
  scene.link("st/mine/g.log", "../../private/dives.log", kRoot);
  scene.link("st/mine/g.udc", "../../private/dives.udc", kRoot);
}

void anotherUsersPlainLogbook(const Scene& scene) { scene.logbook("st/pub/p.log", kNobody); }

// ".." out of a directory that its owner may move into another of theirs
// leads where they choose: out of the working directory, the walk cannot
// tell whether it leads back the way it came.
void anotherUsersDirectory(const Scene& scene) { scene.directory("st/mine", kNobody, 0755); }

void theCallersOwnDirectoryBesidePub(const Scene& scene) {
  scene.directory("st/own", scene.caller, 0755);
  anotherUsersPlainLogbook(scene);
}

constexpr const char* kRefusedDotDot =
    "kolvenbrisander: cannot open \"../../private/dives.log\": \"..\" leads out of a directory "
    "that other users may move elsewhere, and is not followed\n";

constexpr const char* kRefusedLogbookLink =
    "kolvenbrisander: cannot open \"st/mine/g.log\": it is a symbolic link in a world-writable "
    "directory, owned by neither you nor root, and is not followed\n";

const OthersDirectoryCase kOthersDirectoryCases[] = {
    {.name = "TheirLinksToAPrivateLogbookAreRefused",
     .caller = kRoot,
     .build = linksToThePrivateLogbookAndAPublicDocument,
     .typed = "st/mine/g",
     .errors = kRefusedLogbookLink,
     .document = ""},
    {.name = "TheirLinksToAPrivateLogbookAreRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .build = linksToThePrivateLogbookAndAPublicDocument,
     .typed = "st/mine/g",
     .errors = kRefusedLogbookLink,
     .document = ""},
    {.name = "TheirLinkToAPrivateFileIsRefused",
     .caller = kRoot,
     .build = aLinkToAPrivateFileBesideTheirOwnLogbook,
     .typed = "st/mine/f",
     .errors = "kolvenbrisander: cannot create \"st/mine/f.udc\": it is a symbolic link in a "
               "world-writable directory, owned by neither you nor root, and is not followed\n",
     .document = ""},
    {.name = "TheirLinkToAPrivateFileIsRefusedForAnUnprivilegedCaller",
     .caller = kOtherUser,
     .build = aLinkToAPrivateFileBesideTheirOwnLogbook,
     .typed = "st/mine/f",
     .errors = "kolvenbrisander: cannot create \"st/mine/f.udc\": it is a symbolic link in a "
               "world-writable directory, owned by neither you nor root, and is not followed\n",
     .document = ""},
    {.name = "ALinkAtTheEndOfAChainThroughTwoUsersDirectoriesIsRefused",
     .caller = kOtherUser,
     .build = aChainThroughTwoUsersDirectories,
     .typed = "st/mine/theirs/g",
     .errors = "kolvenbrisander: cannot create \"st/mine/theirs/g.udc\": it is a symbolic link "
               "in a world-writable directory, owned by neither you nor root, and is not "
               "followed\n",
     .document = ""},
    {.name = "AfterDotDotOutOfTheSharedDirectoryAnotherUsersLinkIsStillRefused",
     .caller = kOtherUser,
     .build = backByDotDot,
     .typed = "st/hop/g",
     .errors = "kolvenbrisander: cannot create \"st/hop/g.udc\": it is a symbolic link in a "
               "world-writable directory, owned by neither you nor root, and is not followed\n",
     .document = ""},
    {.name = "AfterALinkBackToTheRootAnotherUsersLinkIsStillRefused",
     .caller = kRoot,
     .build = backFromTheRoot,
     .typed = "st/hop/g",
     .errors = "kolvenbrisander: cannot create \"st/hop/g.udc\": it is a symbolic link in a "
               "world-writable directory, owned by neither you nor root, and is not followed\n",
     .document = ""},
    {.name = "DotDotOutOfAnotherUsersWorkingDirectoryIsRefused",
     .caller = kOtherUser,
     .build = anotherUsersDirectory,
     .typed = "../../private/dives",
     .errors = kRefusedDotDot,
     .document = "",
     .runIn = "st/mine"},
    {.name = "DotDotOutOfAnotherUsersWorkingDirectoryIsRefusedForRoot",
     .caller = kRoot,
     .build = anotherUsersDirectory,
     .typed = "../../private/dives",
     .errors = kRefusedDotDot,
     .document = "",
     .runIn = "st/mine"},
    {.name = "TheCallersOwnLinksInTheirOwnDirectoryInTheStickyOneConvert",
     .caller = kOtherUser,
     .build = theCallersOwnDirectoryAndLinks,
     .typed = "st/own/g",
     .errors = "",
     .document = "private/dives.udc"},
    {.name = "RootsLinksInAnotherUsersDirectoryConvert",
     .caller = kOtherUser,
     .build = rootsLinksInAnotherUsersDirectory,
     .typed = "st/mine/g",
     .errors = "",
     .document = "private/dives.udc"},
    {.name = "DotDotOutOfTheCallersOwnWorkingDirectoryConverts",
     .caller = kOtherUser,
     .build = theCallersOwnDirectoryBesidePub,
     .typed = "../pub/p",
     .errors = "",
     .document = "st/pub/p.udc",
     .runIn = "st/own"},
    {.name = "DotDotBackTheWayTheWalkCameConverts",
     .caller = kOtherUser,
     .build = anotherUsersDirectory,
     .typed = "st/mine/../../private/dives",
     .errors = "",
     .document = "private/dives.udc"},
    {.name = "AnotherUsersLogbookReadWithoutALinkConverts",
     .caller = kOtherUser,
     .build = anotherUsersPlainLogbook,
     .typed = "st/pub/p",
     .errors = "",
     .document = "st/pub/p.udc"},
};

void PrintTo(const OthersDirectoryCase& value, std::ostream* out) { *out << value.name; }

class OthersDirectories : public ::testing::TestWithParam<OthersDirectoryCase> {};

TEST_P(OthersDirectories, LeaveOnlyTheCallersAndRootsLinksFollowed) {
  const OthersDirectoryCase& scenario = GetParam();
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the links and directories their owners";
  }
  ScratchDirectory scratch;
  setMode(scratch.path(), 0755);
  const Scene scene{scratch, scenario.caller};
  scene.directory("private", scenario.caller, 0700);
  scratch.write("private/dives.log", oneDiveLogbook());
  scratch.write("private/dives.udc", kOldDocument);
  scratch.write("private/notes.txt", kPrivateNotes);
  for (const char* name : {"private/dives.log", "private/dives.udc", "private/notes.txt"}) {
    setOwner(scratch / name, scenario.caller);
    setMode(scratch / name, 0600);
  }
  scene.directory("plain", kRoot, 0755);
  scene.directory("st", kRoot, 01777);
  scene.directory("st/pub", kNobody, 0777);
  scenario.build(scene);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = scratch.describe();

  const ProgramForAnyone program;
  LaunchOptions options;
  options.program = program.path();
  if (scenario.caller != kRoot) {
    options.user = scenario.caller;
  }
  const Outcome outcome =
      runProgram(scratch / scenario.runIn, std::string(scenario.typed) + "\n", options);

  const std::string_view errors = scenario.errors;
  if (errors.empty()) {
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(isCompleteDocument(scratch.read(scenario.document))) << describe(outcome);
    return;
  }
  EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
  if (errors.find("cannot open") != std::string_view::npos) {
    EXPECT_TRUE(outcome.output.ends_with("\n File doesn't exist ! Please check filename !\n\n"))
        << describe(outcome);
  } else {
    EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
  }
  EXPECT_EQ(outcome.errors, errors);
  EXPECT_EQ(scratch.describe(), before);
}

INSTANTIATE_TEST_SUITE_P(Links, OthersDirectories, ::testing::ValuesIn(kOthersDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another user moves a directory of theirs into another of theirs while the
// walk stands in it (the preloaded library does it for them, just before
// the document's walk opens its first ".."): the logbook's walk went back
// to the caller's private directory, the document's would end in a
// directory of theirs, beside nothing of the caller's.
TEST(Links, DotDotOutOfADirectoryMovedMeanwhileIsNotFollowed) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to give the directories their owners";
  }
  ScratchDirectory scratch;
  setMode(scratch.path(), 0755);
  const Scene scene{scratch, kRoot};
  scene.directory("private", kRoot, 0700);
  scratch.write("private/dives.log", oneDiveLogbook());
  setMode(scratch / "private/dives.log", 0600);
  scene.directory("st", kRoot, 01777);
  scene.directory("st/mine", kNobody, 0755);
  scene.directory("st/theirs", kNobody, 0755);
  scene.directory("st/theirs/deeper", kNobody, 0755);
  scene.directory("st/theirs/private", kNobody, 0777);
  ASSERT_FALSE(HasFatalFailure());

  LaunchOptions options;
  preloadFileOperationLibrary(options);
  // The logbook's walk opens ".." twice, so the document's first is the third.
  options.environment.push_back("KOLVEN_MOVE_BEFORE_PARENT=3\n" + (scratch / "st/mine").string() +
                                "\n" + (scratch / "st/theirs/deeper/mine").string());
  const Outcome outcome = runProgram(scratch.path(), "st/mine/../../private/dives\n", options);

  EXPECT_EQ(outcome.exitCode, EACCES) << describe(outcome);
  EXPECT_TRUE(endsWithRuntimeError(outcome.output, EACCES)) << describe(outcome);
  EXPECT_EQ(outcome.errors,
            "kolvenbrisander: cannot create \"st/mine/../../private/dives.udc\": \"st/mine/..\" "
            "leads out of a directory that other users may move elsewhere, and is not followed\n");
  EXPECT_TRUE(fs::is_directory(scratch / "st/theirs/deeper/mine"));  // the move was made
  EXPECT_FALSE(fs::exists(scratch / "st/theirs/private/dives.udc"));
  EXPECT_FALSE(fs::exists(scratch / "private/dives.udc"));
}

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
