// A logbook cut short anywhere: the program stops with error 100, says where,
// and leaves the directory exactly as it was.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fault_support.hpp"

namespace kolvenbrisander::fault {
namespace {

// Three dives of different make: one with a place and 12 samples, one with skipped bytes and no
// profile, one with an infinite surface interval and counted skips, the second of them empty. Cuts
// therefore fall into records of several shapes.
FixtureLogbook mixedLogbook() {
  test_support::Dive first;
  first.place = "Riff";
  first.placeDetail = "Nord";
  first.samples = test_support::plausibleProfile(12, 18.0, 1);
  test_support::Dive withoutProfile;
  withoutProfile.hasProfile = false;
  withoutProfile.skippedBytes = "\x01\x02\x03";
  test_support::Dive last;
  last.surfaceIntervalInfinite = true;
  last.countedSkips = {"x", "", "yz"};
  last.samples = test_support::plausibleProfile(8, 6.0, 2);
  return buildFixture({first, withoutProfile, last});
}

// With 300 samples in each dive, most cuts fall inside a profile and differ little, so this
// logbook is run with a stride.
FixtureLogbook longProfileLogbook() {
  test_support::Dive first;
  first.samples = test_support::plausibleProfile(300, 32.0, 3);
  test_support::Dive second;
  second.place = "Steilwand";
  second.samples = test_support::plausibleProfile(300, 41.0, 4);
  return buildFixture({first, second});
}

// One parameter of the suite. It holds a function instead of a finished logbook, so the logbook is
// built when its test runs, not while the tests are being registered.
struct CutFixture {
  const char* name;
  FixtureLogbook (*build)();
  // Every cut point when 1; otherwise every cut in the headers and around
  // each dive boundary, and every `stride`th one between.
  std::size_t stride;
};

// Returns the lengths to cut the logbook to, ascending and without duplicates. 0, the empty file,
// is among them; the full size is not, since that would be no cut.
std::vector<std::size_t> cutPoints(const FixtureLogbook& logbook, std::size_t stride) {
  constexpr std::size_t kNearBoundary = 48;
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 0; cut < logbook.bytes.size(); ++cut) {
    bool nearBoundary = cut < kNearBoundary;
    for (const std::size_t end : logbook.diveEnds) {
      // Both comparisons add, because `end - kNearBoundary` would wrap around for an end below 48.
      // For an end at 200 this keeps the cuts 153 to 247.
      nearBoundary = nearBoundary || (cut + kNearBoundary > end && cut < end + kNearBoundary);
    }
    if (stride == 1 || nearBoundary || cut % stride == 0) {
      cuts.push_back(cut);
    }
  }
  return cuts;
}

// {program} the name the line begins with.
std::string expectedDiagnostic(const FixtureLogbook& logbook, std::size_t cut,
                               std::string_view program = "kolvenbrisander") {
  std::string where = "in the file header";
  if (cut >= 12) {
    std::size_t dive = 0;
    while (cut >= logbook.diveEnds[dive]) {
      ++dive;
    }
    where = "in dive " + std::to_string(dive + 1) + " of " + std::to_string(logbook.diveCount());
  }
  return std::string(program) + ": the logbook ends early: byte offset " + std::to_string(cut) +
         " is missing (" + where + ")\n";
}

class EveryCut : public ::testing::TestWithParam<CutFixture> {};

TEST_P(EveryCut, StopsWith100AndChangesNothing) {
  const FixtureLogbook logbook = GetParam().build();
  const std::vector<std::size_t> cuts = cutPoints(logbook, GetParam().stride);
  // The logbook is each cut in turn.
  ConversionDirectory directory({}, OldDocument::udc);

  for (const std::size_t cut : cuts) {
    directory.write("dives.log", logbook.bytes.substr(0, cut));
    const std::string before = directory.describe();
    const Outcome outcome = runProgram(directory.path(), "dives\n");
    ASSERT_EQ(outcome.exitCode, 100) << "cut at " << cut << ": " << describe(outcome);
    EXPECT_TRUE(outcome.output.ends_with(test_support::expectedRuntimeError(100, cut)))
        << "cut at " << cut << ": " << describe(outcome);
    EXPECT_EQ(outcome.errors, expectedDiagnostic(logbook, cut));
    EXPECT_EQ(directory.describe(), before) << "cut at " << cut;
    if (HasFailure()) {
      break;  // the first failing cut says enough
    }
  }
  EXPECT_GE(cuts.size(), logbook.bytes.size() / GetParam().stride);

  // The whole logbook converts, so the cuts above did fail for being cuts.
  directory.write("dives.log", logbook.bytes);
  const Outcome whole = runProgram(directory.path(), "dives\n");
  EXPECT_EQ(whole.exitCode, 0) << describe(whole);
  EXPECT_TRUE(directory.read("dives.udc").ends_with("</repgroup>\r\n</profile>\r\n"));
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.udc"}));
}

// kolvenbrisander-uddf, the real program: every cut of the mixed logbook
// stops with 100 and leaves the directory as it was, an old .uddf included.
TEST(EveryCutOfTheUddfProgram, StopsWith100AndChangesNothing) {
  const FixtureLogbook logbook = mixedLogbook();
  // The logbook is each cut in turn.
  ConversionDirectory directory({}, OldDocument::uddf);
  LaunchOptions options;
  options.program = KOLVEN_UDDF_PROGRAM;
  for (std::size_t cut = 0; cut < logbook.bytes.size(); ++cut) {
    directory.write("dives.log", logbook.bytes.substr(0, cut));
    const std::string before = directory.describe();
    const Outcome outcome = runProgram(directory.path(), "dives\n", options);
    ASSERT_EQ(outcome.exitCode, 100) << "cut at " << cut << ": " << describe(outcome);
    EXPECT_TRUE(outcome.output.ends_with(test_support::expectedRuntimeError(100, cut)))
        << describe(outcome);
    EXPECT_EQ(outcome.errors, expectedDiagnostic(logbook, cut, "kolvenbrisander-uddf"));
    EXPECT_EQ(directory.describe(), before) << "cut at " << cut;
    if (HasFailure()) {
      break;
    }
  }
  directory.write("dives.log", logbook.bytes);
  const Outcome whole = runProgram(directory.path(), "dives\n", options);
  EXPECT_EQ(whole.exitCode, 0) << describe(whole);
  EXPECT_TRUE(directory.read("dives.uddf").ends_with("</uddf>\r\n"));
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"dives.log", "dives.uddf"}));
}

// The names become part of the test names, where GoogleTest wants letters and digits and no
// duplicates.
INSTANTIATE_TEST_SUITE_P(Logbooks, EveryCut,
                         ::testing::Values(CutFixture{"Mixed", mixedLogbook, 1},
                                           CutFixture{"LongProfiles", longProfileLogbook, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvenbrisander::fault
