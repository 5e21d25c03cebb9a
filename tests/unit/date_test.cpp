/*
 * Checks the conversion of day numbers to calendar dates and the reading of those numbers out of a
 * logbook. The first test compares fixed dates at the edges of months, years and centuries, the
 * second steps through consecutive days with its own calendar rule, and the third runs a whole
 * conversion to see that the date is found at the right offset. The second relies on the first for
 * its starting date, which it takes from the function itself.
 */
#include <gtest/gtest.h>

#include "in_memory_run.hpp"
#include "logbook/logbook.hpp"
#include "logbook_builder.hpp"

namespace kolvenbrisander {
namespace {

// Day 0 is 1 January 1600, a leap year, so day 59 (31 + 28) is still 29 February. The 100 years
// from 1600 hold 25 leap years and thus 36525 days, which makes day 36525 the first of 1700.
TEST(DateFromDayNumber, GivesTheGregorianDateCountedFrom1600) {
  const struct {
    std::uint32_t dayNumber;
    int year;
    int month;
    int day;
  } cases[] = {
      {0, 1600, 1, 1},          {59, 1600, 2, 29},     {60, 1600, 3, 1},
      {365, 1600, 12, 31},      {366, 1601, 1, 1},     {396, 1601, 1, 31},
      {36524, 1699, 12, 31},    {36525, 1700, 1, 1},   {36583, 1700, 2, 28},
      {36584, 1700, 3, 1},  // 1700: no leap day
      {109572, 1899, 12, 31},   {144301, 1995, 1, 31}, {144329, 1995, 2, 28},
      {144436, 1995, 6, 15},    {144636, 1996, 1, 1},  {144695, 1996, 2, 29},
      {145001, 1996, 12, 31},   {145002, 1997, 1, 1},  {145943, 1999, 7, 31},
      {146096, 1999, 12, 31},   {146100, 2000, 1, 4},  {146155, 2000, 2, 28},
      {146156, 2000, 2, 29},    {146628, 2001, 6, 15}, {155228, 2024, 12, 31},
      {16777215, 47534, 6, 16},  // the largest 24-bit day number
  };
  for (const auto& c : cases) {
    const logbook::CalendarDate date = logbook::dateFromDayNumber(c.dayNumber);
    EXPECT_EQ(date.year, c.year) << c.dayNumber;
    EXPECT_EQ(date.month, c.month) << c.dayNumber;
    EXPECT_EQ(date.day, c.day) << c.dayNumber;
  }
}

TEST(DateFromDayNumber, ConsecutiveDayNumbersAreConsecutiveValidDates) {
  constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  logbook::CalendarDate previous = logbook::dateFromDayNumber(0);
  // 160000 days go beyond the 146097 of a full 400-year cycle, so 1700, 1800 and 1900 without a
  // leap day and 2000 with one are all crossed.
  for (std::uint32_t n = 1; n < 160000; ++n) {
    const logbook::CalendarDate date = logbook::dateFromDayNumber(n);
    const int y = previous.year;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int length = kMonthDays[previous.month - 1] + (previous.month == 2 && leap ? 1 : 0);
    logbook::CalendarDate expected = previous;
    if (++expected.day > length) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
    ASSERT_EQ(date.year, expected.year) << n;
    ASSERT_EQ(date.month, expected.month) << n;
    ASSERT_EQ(date.day, expected.day) << n;
    // Reached only when the date matched, so with a correct day 0 the month stays within 1 to 12
    // for the table index above.
    previous = date;
  }
}

TEST(DecodeDiveDate, ConsumesOneOrTwoLeadBytesAndTheDayNumber) {
  // Lead bytes of any value; after a dive without profile its closing 0xA0 is
  // the first lead byte, so only the second one follows.
  test_support::Dive first;
  first.leadBytes = {0xA0, 0xFF};
  first.dayNumber = 144436;
  first.hasProfile = false;
  test_support::Dive second;
  second.dayNumber = 146628;
  second.startMinutes = 10 * 60 + 30;
  second.place = "Reef";
  const std::string bytes = test_support::LogbookBuilder().add(first).add(second).build();

  test_support::InMemoryRun run;
  run.console.input = "dives\n";
  run.files.files["dives.log"] = bytes;
  ASSERT_EQ(run.run({"-e"}), 0);
  // One lead byte too many or too few would shift every field after the date.
  const std::string document = *run.file("dives.udc");
  // Three neighbouring lines are sought as one text, so place, date and time must belong to the
  // same dive.
  EXPECT_NE(document.find("    <place>Reef</place>\r\n"
                          "    <date><year>2001</year><month>6</month><day>15</day></date>\r\n"
                          "    <time><hour>10</hour><minute>30</minute></time>\r\n"),
            std::string::npos)
      << document;
  EXPECT_TRUE(
      run.console.screen.ends_with(" In this file 2 dives are stored.\n"
                                   "   reading    1. dive ---  no dive profile data !\n"
                                   "   reading    2. dive ---  writing    2. dive profile . . .\n"))
      << run.console.screen;
}

}  // namespace
}  // namespace kolvenbrisander
