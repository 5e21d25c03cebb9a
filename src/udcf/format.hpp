#pragma once

#include <cstdint>
#include <string>

namespace kolvenbrisander::udcf {

// The renderings of numbers into the document and the console dialogue:
// right-aligned in at least `width` characters; a longer text is never cut.
// Locale-independent. (The run-time error report and the diagnostics on
// standard error render their numbers in the driver, in their own forms.)
std::string formatInteger(std::int32_t value, int width);

// Fixed-point text with `decimals` decimals. A magnitude exactly halfway
// between two such values is rounded away from zero (1.25 -> "1.3"); the sign
// follows the value, so -0.03125 gives "-0.0".
std::string formatReal(double value, int width, int decimals);

// The whole number nearest to `value`; halfway values go to the even neighbour
// (2.5 -> 2, -2.5 -> -2). Never yields a negative zero.
std::int32_t roundHalfEven(double value);

}  // namespace kolvenbrisander::udcf
