// A run whose memory gives out while its command line is read: the failure
// is told in the language the command line asks for. Every allocation of
// this test program goes through the operator new below, which fails the one
// allocation a test asks it to.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "in_memory_run.hpp"
#include "logbook_builder.hpp"
#include "udcf/udcf.hpp"

namespace {

// The allocation (counted from 0 after arming) that fails, once; none when empty.
std::optional<std::size_t> failingAllocation;
std::size_t allocationsSinceArming = 0;

void* allocate(std::size_t size) {
  if (failingAllocation && allocationsSinceArming++ == *failingAllocation) {
    failingAllocation.reset();
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace kolvenbrisander {
namespace {

TEST(OutOfMemory, WhileTheCommandLineIsReadIsToldInTheLanguageAskedFor) {
  test_support::Dive dive;
  dive.samples = test_support::plausibleProfile(20, 12.0, 7);
  const std::string logbook = test_support::LogbookBuilder().add(dive).build();
  const struct {
    std::vector<std::string> arguments;
    std::string words;
  } languages[] = {{{"-e"}, "out of memory"}, {{}, "nicht genug Arbeitsspeicher"}};
  for (const auto& language : languages) {
    // Each of the run's first allocations fails in turn: those of the command
    // line and the first ones after it, when the language is known anyway.
    for (std::size_t failing = 0; failing < 4; ++failing) {
      SCOPED_TRACE((language.arguments.empty() ? "German, allocation " : "English, allocation ") +
                   std::to_string(failing));
      test_support::InMemoryRun run;
      run.console.input = "dives\n";
      run.files.files["dives.log"] = logbook;
      std::vector<std::string> arguments = language.arguments;
      arguments.reserve(2);
      platform::Platform services{run.console, run.files, run.clock};
      allocationsSinceArming = 0;
      failingAllocation = failing;
      const int exitCode = runConversion(services, arguments, udcf::kDocumentKind).exitCode;
      const bool failed = !failingAllocation;
      failingAllocation.reset();
      ASSERT_TRUE(failed) << "the run made fewer allocations";
      EXPECT_EQ(exitCode, ENOMEM);
      EXPECT_EQ(run.console.diagnostics, "kolvenbrisander: " + language.words + "\n");
    }
  }
}

}  // namespace
}  // namespace kolvenbrisander
