/*
 * Turns numbers into the text forms of the UDDF document: date-times, kelvin temperatures and site
 * ids. The functions share no state; diveStartText() settles the day and leaves the layout to
 * dateTimeText().
 */
#include "uddf/values.hpp"

#include <cstdlib>

#include "logbook/logbook.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander::uddf {

namespace {

constexpr std::int32_t kMinutesPerDay = 24 * 60;

// At least `digits` digits, with leading zeros; a value that is not negative.
std::string zeroPadded(std::int64_t value, std::size_t digits) {
  std::string text = std::to_string(value);
  if (text.size() < digits) {
    text.insert(0, digits - text.size(), '0');
  }
  return text;
}

}  // namespace

std::string dateTimeText(std::int32_t year, std::int32_t month, std::int32_t day,
                         std::int32_t minutes) {
  return zeroPadded(year, 4) + "-" + zeroPadded(month, 2) + "-" + zeroPadded(day, 2) + "T" +
         zeroPadded(minutes / 60, 2) + ":" + zeroPadded(minutes % 60, 2) + ":00";
}

std::string diveStartText(std::uint32_t dayNumber, std::int32_t minutes) {
  // Whole days toward minus infinity, so that the time of day is never negative.
  std::int32_t days = minutes / kMinutesPerDay;
  std::int32_t minuteOfDay = minutes % kMinutesPerDay;
  // Division truncates toward zero: -30 minutes gives day 0 and minute -30, corrected here to day
  // -1 and minute 1410, 23:30 of the day before.
  if (minuteOfDay < 0) {
    days -= 1;
    minuteOfDay += kMinutesPerDay;
  }
  // Widened before the sum, as unsigned 32-bit arithmetic would wrap when days is negative.
  const logbook::CalendarDate date = logbook::dateFromDayNumber(std::int64_t{dayNumber} + days);
  return dateTimeText(date.year, date.month, date.day, minuteOfDay);
}

std::string kelvinText(std::int32_t celsius) {
  const std::int64_t hundredths = std::int64_t{celsius} * 100 + 27315;
  // The sign is set apart because a quotient of 0 would lose it: -274 gives -85 hundredths,
  // written "-0.85".
  const std::int64_t magnitude = std::llabs(hundredths);
  std::string text = hundredths < 0 ? "-" : "";
  text.append(std::to_string(magnitude / 100)).append(".").append(zeroPadded(magnitude % 100, 2));
  return text;
}

std::string siteId(std::size_t number) { return "site" + std::to_string(number); }

}  // namespace kolvenbrisander::uddf
