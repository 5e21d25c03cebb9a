#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/error.hpp"

namespace kolvenbrisander {
namespace {

// The Linux files tell a full medium the same way as the in-memory ones.
TEST(LinuxErrors, AFullMediumOrQuotaSaysTheMediumIsFull) {
  const struct {
    int error;
    bool mediumFull;
  } cases[] = {{.error = ENOSPC, .mediumFull = true},
               {.error = EDQUOT, .mediumFull = true},
               {.error = EIO, .mediumFull = false},
               {.error = EFBIG, .mediumFull = false},
               {.error = EACCES, .mediumFull = false}};
  for (const auto& c : cases) {
    const platform::SystemError failure =
        platform::posixError(platform::Operation::write, "dives.udc", c.error);
    EXPECT_EQ(failure.mediumFull(), c.mediumFull) << std::strerror(c.error);
    EXPECT_EQ(failure.number(), c.error);
    EXPECT_EQ(failure.reason(), std::strerror(c.error));
    EXPECT_EQ(failure.path(), "dives.udc");
  }
}

// EPERM, wherever it comes from, ends the run as every refusal to write or
// replace does (13), never with 1, the status of a refused command line; the
// words stay the system's.
TEST(LinuxErrors, OperationNotPermittedEndsAsARefusal) {
  const platform::SystemError failure =
      platform::posixError(platform::Operation::commit, "dives.udc", EPERM);
  EXPECT_EQ(failure.number(), EACCES);
  EXPECT_EQ(failure.reason(), std::strerror(EPERM));
}

}  // namespace
}  // namespace kolvenbrisander
