#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The renderings of the UDDF document's values that the UDCF document has no
// form for; every other number goes through udcf::formatInteger and
// udcf::formatReal, as in the UDCF document.
namespace kolvenbrisander::uddf {

// An xs:dateTime, "YYYY-MM-DDThh:mm:00", of a valid date (a year from 1 on,
// past 9999 with all its digits) and a time of day in minutes, 0 to 1439.
std::string dateTimeText(std::int32_t year, std::int32_t month, std::int32_t day,
                         std::int32_t minutes);

// The start of a dive as an xs:dateTime: its day number's date at midnight
// plus the start-time word's minutes, which may be negative or a day or more
// and then move the start to another day.
std::string diveStartText(std::uint32_t dayNumber, std::int32_t minutes);

// A temperature of whole degrees Celsius in kelvin, with two decimals
// (26 -> "299.15").
std::string kelvinText(std::int32_t celsius);

// The id of the n-th dive site, from 1.
std::string siteId(std::size_t number);

}  // namespace kolvenbrisander::uddf
