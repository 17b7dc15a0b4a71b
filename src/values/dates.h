// Dates as day numbers counted from 28 December 1800 (1 January 1801 is day 4, 1 January 1992 is
// day 69765; 0 means no date), their parts, the weekday, and the forms dates are shown in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandara::rt {

// The years a date may be entered or shown in.
constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;

struct CivilDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    bool operator==(const CivilDate&) const = default;
};

// The day number of a date on the Gregorian calendar. The month rolls over (13 is January of the
// next year, 0 is December of the year before) and so does the day (0 is the last day of the month
// before). No range check: the years outside kFirstYear..kLastYear still count on.
int32_t DATE(int month, int day, int year);

// Today's day number from the clock.
int32_t TODAY();

CivilDate civilDate(int32_t dayNumber);
int dayOfMonth(int32_t dayNumber);
int monthOf(int32_t dayNumber);
int yearOf(int32_t dayNumber);

// Day number modulo 7: 0 is Sunday.
int weekday(int32_t dayNumber);

bool isLeapYear(int year);
int daysInMonth(int month, int year);  // month 1-12

// A real calendar date within kFirstYear..kLastYear.
bool isValidDate(int month, int day, int year);

// "January" to "December" for 1 to 12.
std::string_view monthName(int month);

// mm/dd/yy: "12/05/92"; no date (0) is eight blanks.
std::string mmddyy(int32_t dayNumber);

// Year, month and day in digits with `separator` between them: "1993-03-05" with "-", as HTML
// and ISO 8601 write it, "19930305" with "", as iCalendar does.
std::string yearMonthDay(int32_t dayNumber, std::string_view separator);

// The year a two-digit year stands for: the one within 50 years before and 49 after this year
// (in 2026, 76 is 1976 and 75 is 2075), so dates of this century can be typed.
int fullYear(int twoDigits);

// Reads mm/dd/yy (each part may have blanks around its digits; the year as fullYear says). A
// blank text ("  /  /  " too) is no date (0). An impossible date gives nothing.
std::optional<int32_t> parseMmddyy(std::string_view text);

// "December 5, 1992".
std::string longDate(int32_t dayNumber);

// 11 characters: "DEC 25,1992", the 5th as "DEC  5,1992".
std::string shortDate(int32_t dayNumber);

}  // namespace vandara::rt
