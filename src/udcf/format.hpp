#pragma once

#include <cstdint>
#include <string>

namespace kolvenbrisander::udcf {

// The only renderings of numbers into text: right-aligned in at least `width`
// characters; a longer text is never cut. Locale-independent.
std::string formatInteger(std::int32_t value, int width);

// Fixed-point text with `decimals` decimals. A magnitude exactly halfway
// between two such values is rounded away from zero (1.25 -> "1.3"); the sign
// follows the value, so -0.03125 gives "-0.0".
std::string formatReal(double value, int width, int decimals);

// The whole number nearest to `value`; halfway values go to the even neighbour
// (2.5 -> 2, -2.5 -> -2). Never yields a negative zero.
std::int32_t roundHalfEven(double value);

// Drops the fraction, toward zero (-2.75 -> -2).
std::int32_t truncateTowardZero(double value);

}  // namespace kolvenbrisander::udcf
