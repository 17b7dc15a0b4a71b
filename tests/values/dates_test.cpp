// Day numbers, the calendar rules and the date forms.
#include "values/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/fixed_clock.h"

namespace vandara::rt {
namespace {

// Day 0 is December 28, 1800, a Sunday, so the remainder of a day number by 7 is the weekday with
// Sunday as 0. January 1, 1801 comes four days later and gives 4, a Thursday. These anchors pin
// the absolute numbers, which a round trip through DATE and civilDate alone could not do, since a
// shift in both would cancel out.
TEST(Dates, FixedPointsOfTheDayCount) {
    EXPECT_EQ(DATE(12, 28, 1800), 0);
    EXPECT_EQ(DATE(1, 1, 1801), 4);
    // 191 years of 365 days make 69715, the 46 leap days from 1804 to 1988 without 1900 bring
    // 69761, and January 1, 1801 itself is 4.
    EXPECT_EQ(DATE(1, 1, 1992), 69765);
    EXPECT_EQ(weekday(DATE(1, 1, 1801)), 4);    // a Thursday
    EXPECT_EQ(weekday(DATE(12, 25, 1992)), 5);  // a Friday
    EXPECT_EQ(weekday(DATE(1, 1, 2000)), 6);    // a Saturday
}

// Every day of the range: the parts give the date back, the days follow one another, and the count
// agrees with the clock's own (independent) calendar arithmetic.
TEST(Dates, EveryDayFrom1801To2099RoundTrips) {
    const int32_t first = DATE(1, 1, kFirstYear);
    const int32_t last = DATE(12, 31, kLastYear);
    // Starting from the day before the range gives the first pass a predecessor to compare with.
    CivilDate previous = civilDate(first - 1);
    EXPECT_EQ(previous, (CivilDate{1800, 12, 31}));
    for (int32_t d = first; d <= last; ++d) {
        const CivilDate c = civilDate(d);
        // ASSERT stops at the first wrong day; EXPECT would go on reporting through more than a
        // hundred thousand of them.
        ASSERT_EQ(DATE(c.month, c.day, c.year), d) << c.year << "-" << c.month << "-" << c.day;
        ASSERT_EQ(platform::civilToDayNumber(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)), d);
        ASSERT_TRUE(isValidDate(c.month, c.day, c.year));
        const bool nextDay = c.day == previous.day + 1 && c.month == previous.month && c.year == previous.year;
        // A new month may begin only after the last day of the one before, and January only after
        // December with the year one higher, so a skipped or repeated day fails here.
        const bool nextMonth = c.day == 1 && previous.day == daysInMonth(previous.month, previous.year) &&
                               (c.month == previous.month + 1 || (c.month == 1 && previous.month == 12 && c.year == previous.year + 1));
        ASSERT_TRUE(nextDay || nextMonth) << d;
        ASSERT_EQ(weekday(d), d % 7);
        previous = c;
    }
    EXPECT_EQ(previous, (CivilDate{2099, 12, 31}));
}

// Century years are leap years only when 400 divides them: 2000 is one, 1800 and 1900 are not. The
// year 1800 lies before the valid range, yet the month length and the day arithmetic still hold
// for it.
TEST(Dates, LeapYears) {
    struct Case {
        int year;
        bool leap;
    };
    for (const Case c : {Case{1900, false}, {2000, true}, {1992, true}, {1993, false}, {1800, false}, {2096, true}}) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(isLeapYear(c.year), c.leap);
        EXPECT_EQ(daysInMonth(2, c.year), c.leap ? 29 : 28);
        // The distance is 2 when February 29 lies between the two days.
        EXPECT_EQ(DATE(3, 1, c.year) - DATE(2, 28, c.year), c.leap ? 2 : 1);
    }
    EXPECT_FALSE(isValidDate(2, 29, 1900));
    EXPECT_TRUE(isValidDate(2, 29, 2000));
}

// DATE accepts months and days outside their usual limits and carries them over. Month 25 of 1990
// is 24 months after January 1990, which is January 1992, and January 32 is February 1.
TEST(Dates, MonthAndDayRollOver) {
    struct Case {
        int month, day, year;
        CivilDate is;
    };
    const Case cases[] = {
        {13, 1, 1992, {1993, 1, 1}},    // month 13 is January of the next year
        {0, 1, 1993, {1992, 12, 1}},    // month 0 is December of the year before
        {-1, 1, 1993, {1992, 11, 1}},
        {25, 1, 1990, {1992, 1, 1}},
        {3, 0, 1992, {1992, 2, 29}},    // day 0 is the last day of the month before
        {3, 0, 1900, {1900, 2, 28}},
        {1, 0, 2000, {1999, 12, 31}},
        {1, 32, 1999, {1999, 2, 1}},
        {13, 0, 1999, {1999, 12, 31}},  // the month view's "length of the month" step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
        EXPECT_EQ(civilDate(DATE(c.month, c.day, c.year)), c.is);
    }
}

// Unlike DATE, isValidDate carries nothing over: April 31, month 0 and month 13 are refused, as
// are the days just outside 1801 to 2099.
TEST(Dates, OutsideTheRangeNothingIsValid) {
    EXPECT_FALSE(isValidDate(12, 31, 1800));
    EXPECT_TRUE(isValidDate(1, 1, 1801));
    EXPECT_TRUE(isValidDate(12, 31, 2099));
    EXPECT_FALSE(isValidDate(1, 1, 2100));
    EXPECT_FALSE(isValidDate(4, 31, 1992));
    EXPECT_FALSE(isValidDate(0, 1, 1992));
    EXPECT_FALSE(isValidDate(13, 1, 1992));
}

// The mm/dd/yy form drops the century, so 1801 and 2001 both end in "01".
TEST(Dates, Forms) {
    struct Case {
        int32_t date;
        const char* mmddyy;
        const char* longForm;
        const char* shortForm;
    };
    const Case cases[] = {
        {DATE(12, 5, 1992), "12/05/92", "December 5, 1992", "DEC  5,1992"},
        {DATE(12, 25, 1992), "12/25/92", "December 25, 1992", "DEC 25,1992"},
        {DATE(1, 1, 2000), "01/01/00", "January 1, 2000", "JAN  1,2000"},
        {DATE(9, 30, 1801), "09/30/01", "September 30, 1801", "SEP 30,1801"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mmddyy(c.date), c.mmddyy);
        EXPECT_EQ(longDate(c.date), c.longForm);
        EXPECT_EQ(shortDate(c.date), c.shortForm);
        // The day is padded with a blank to two places, which keeps the width at 3 + 1 + 2 + 1 + 4
        // = 11 for one-digit days too.
        EXPECT_EQ(shortDate(c.date).size(), 11u);
    }
    // Day number 0 means no date and gives eight blanks, the width of the form, not "12/28/00".
    EXPECT_EQ(mmddyy(0), "        ");
    EXPECT_EQ(monthName(2), "February");
}

// Month and day are filled with zeros to two digits, so even without a separator the text has
// eight digits and sorts in date order.
TEST(Dates, YearMonthDay) {
    EXPECT_EQ(yearMonthDay(DATE(3, 5, 1993), "-"), "1993-03-05");
    EXPECT_EQ(yearMonthDay(DATE(3, 5, 1993), ""), "19930305");
    EXPECT_EQ(yearMonthDay(DATE(12, 31, 2099), "-"), "2099-12-31");
    EXPECT_EQ(yearMonthDay(DATE(1, 1, 1801), ""), "18010101");
}

// Blank text is a valid answer and gives 0, no date, while text that is not a date gives nullopt.
// Callers have to tell the two apart.
TEST(Dates, ReadingMmDdYy) {
    // The century depends on the current year, so the clock is fixed. From 2026, year 75 is 49
    // years ahead and becomes 2075; 76 would be 50 ahead and becomes 1976.
    test::FixedClock clock("2026-12-22 12:00");
    struct Case {
        const char* text;
        std::optional<int32_t> date;
    };
    const Case cases[] = {
        {"12/05/92", DATE(12, 5, 1992)},
        {" 1/ 5/93", DATE(1, 5, 1993)},
        {"1 /5 /93", DATE(1, 5, 1993)},
        {"01/01/05", DATE(1, 1, 2005)},  // two-digit years: within 50 years of today (2026)
        {"12/31/75", DATE(12, 31, 2075)},
        {"01/01/76", DATE(1, 1, 1976)},
        {"02/29/92", DATE(2, 29, 1992)},
        {"02/29/00", DATE(2, 29, 2000)},  // 2000 was a leap year
        {"02/29/27", std::nullopt},
        {"02/30/93", std::nullopt},
        {"13/01/92", std::nullopt},
        {"00/10/92", std::nullopt},
        {"12/32/92", std::nullopt},
        {"12/00/92", std::nullopt},
        {"1a/01/92", std::nullopt},
        {"12/05", std::nullopt},
        {"12/  /92", std::nullopt},
        {"  /  /  ", 0},                 // blank: no date
        {"        ", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseMmddyy(c.text), c.date);
    }
}

TEST(Dates, TodayFollowsTheClock) {
    // Time 1 is midnight, the first hundredth of the day.
    platform::clock().startAt(DATE(12, 25, 1992), 1);
    EXPECT_EQ(TODAY(), DATE(12, 25, 1992));
    platform::clock().advance(platform::Clock::kHundredthsPerDay);
    EXPECT_EQ(TODAY(), DATE(12, 26, 1992));
    // The clock is shared by the whole process, so the set date must not carry over into later
    // tests.
    platform::clock().reset();
}

}  // namespace
}  // namespace vandara::rt

namespace vandara::rt {
namespace {

// The same window seen from 1992: 41 is 49 years ahead and becomes 2041, while 42 would be 50
// ahead and falls back to 1942.
TEST(Dates, TwoDigitYearsFollowTheCurrentYear) {
    test::FixedClock clock("1992-06-01 12:00");
    EXPECT_EQ(fullYear(92), 1992);
    EXPECT_EQ(fullYear(42), 1942);
    EXPECT_EQ(fullYear(41), 2041);
    EXPECT_EQ(parseMmddyy("12/25/93"), DATE(12, 25, 1993));
}

}  // namespace
}  // namespace vandara::rt
