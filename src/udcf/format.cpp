#include "udcf/format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kolvenbrisander::udcf {

namespace {

std::string padLeft(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string decimalDigits(std::uint64_t magnitude) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  return std::string(digits.data(), result.ptr);
}

// Beyond this magnitude the scaled value no longer holds every digit exactly;
// the converter never writes such values.
constexpr double kExactScaledLimit = 9007199254740992.0;  // 2^53

}  // namespace

std::string formatInteger(std::int32_t value, int width) {
  const std::int64_t wide = value;
  const std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  std::string text = decimalDigits(magnitude);
  if (value < 0) {
    text.insert(0, 1, '-');
  }
  return padLeft(std::move(text), width);
}

std::string formatReal(double value, int width, int decimals) {
  const bool negative = std::signbit(value) && value != 0.0;
  const double magnitude = std::fabs(value);
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) {
    scale *= 10;
  }
  const double scaled = magnitude * static_cast<double>(scale);

  std::string text;
  if (std::isfinite(scaled) && scaled < kExactScaledLimit) {
    // Within the converter's domain the scaling is exact, so adding one half
    // and dropping the fraction rounds a true tie away from zero.
    const auto rounded = static_cast<std::uint64_t>(std::floor(scaled + 0.5));
    text = decimalDigits(rounded / scale);
    if (decimals > 0) {
      std::string fraction = decimalDigits(rounded % scale);
      text += '.';
      text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
      text += fraction;
    }
  } else {
    // Outside the domain: the shortest exact fixed-point text of the value.
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, decimals);
    text.assign(buffer.data(), result.ec == std::errc{} ? result.ptr : buffer.data());
  }
  if (negative) {
    text.insert(0, 1, '-');
  }
  return padLeft(std::move(text), width);
}

std::int32_t roundHalfEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  double nearest = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
    nearest = lower + 1.0;
  }
  return static_cast<std::int32_t>(nearest);
}

}  // namespace kolvenbrisander::udcf
