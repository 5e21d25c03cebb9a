/*
 * Checks the number formatting and rounding that the document texts rest on. Integers and reals
 * are padded on the left to a minimum width, and a longer number is kept whole. Two rounding rules
 * exist side by side and must not be mixed up: formatReal moves ties away from zero, roundHalfEven
 * moves them to the even neighbour.
 */
#include <gtest/gtest.h>

#include <string>

#include "expected_output.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander::udcf {
namespace {

struct IntegerCase {
  std::int32_t value;
  int width;
  std::string text;
};

TEST(FormatInteger, RightAlignsAndNeverCuts) {
  // The width is a minimum, so 1000 in width 3 stays "1000". The smallest value is written as a
  // subtraction because 2147483648 does not fit an int.
  const IntegerCase cases[] = {
      {5, 4, "   5"},
      {255, 4, " 255"},
      {7, 3, "  7"},
      {255, 3, "255"},
      {1000, 3, "1000"},
      {-5, 3, " -5"},
      {-1234, 4, "-1234"},
      {0, 0, "0"},
      {-32768, 0, "-32768"},
      {65535, 0, "65535"},
      {2147483647, 0, "2147483647"},
      {-2147483647 - 1, 0, "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatInteger(c.value, c.width), c.text) << c.value << " width " << c.width;
  }
}

struct RealCase {
  double value;
  int width;
  std::string text;
};

TEST(FormatReal, RoundsTiesAwayFromZeroWithOneDecimal) {
  // Values such as 1.25 are exact in binary and so are true ties: 12.5 tenths become 13. A small
  // negative value keeps its sign, hence "-0.0" for -0.03125.
  const RealCase cases[] = {
      {0, 4, " 0.0"},
      {0.15625, 4, " 0.2"},
      {0.3125, 4, " 0.3"},
      {0.0625, 4, " 0.1"},
      {1.25, 4, " 1.3"},
      {3.75, 4, " 3.8"},
      {6.25, 4, " 6.3"},
      {8.75, 4, " 8.8"},
      {9.96875, 4, "10.0"},
      {159.84375, 4, "159.8"},
      {-1.25, 4, "-1.3"},
      {-0.03125, 4, "-0.0"},
      {0, 3, "0.0"},
      {22, 3, "22.0"},
      {-2, 3, "-2.0"},
      {-328, 3, "-328.0"},
      {2700, 3, "2700.0"},
      {0, 10, "       0.0"},
      {-100000, 10, " -100000.0"},
      {20000000, 10, "20000000.0"},
      {-20000000, 10, "-20000000.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatReal(c.value, c.width, 1), c.text) << c.value << " width " << c.width;
  }
}

TEST(FormatReal, EveryDepthStepMatchesExactDecimalRounding) {
  // Depth codes are multiples of 5/32 m; their tenths are decided exactly in
  // integers: code * 5 / 32 metres = code * 50 / 32 tenths.
  for (int code = 0; code < 1024; ++code) {
    // 0.15625 is exactly 5/32, so the product carries no binary error that could tip a tie. Code 8
    // gives 1.25 and thus " 1.3".
    EXPECT_EQ(formatReal(code * 0.15625, 4, 1), test_support::expectedDepthText(code))
        << "code " << code;
  }
}

TEST(RoundHalfEven, TakesTheNearestWholeNumberAndTheEvenNeighbourOnATie) {
  const struct {
    double value;
    std::int32_t rounded;
  } cases[] = {
      {2.5, 2},  {3.5, 4},  {21.5, 22},  {22.5, 22},  {-0.5, 0},  {-2.5, -2},
      {2.75, 3}, {0.75, 1}, {-2.75, -3}, {22.51, 23}, {-1.5, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
  }
}

}  // namespace
}  // namespace kolvenbrisander::udcf
