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
  } cases[] = {{ENOSPC, true}, {EDQUOT, true}, {EIO, false}, {EFBIG, false}, {EACCES, false}};
  for (const auto& c : cases) {
    const platform::SystemError failure =
        platform::posixError(platform::Operation::write, "dives.udc", c.error);
    EXPECT_EQ(failure.mediumFull(), c.mediumFull) << std::strerror(c.error);
    EXPECT_EQ(failure.number(), c.error);
    EXPECT_EQ(failure.reason(), std::strerror(c.error));
    EXPECT_EQ(failure.path(), "dives.udc");
  }
}

}  // namespace
}  // namespace kolvenbrisander
