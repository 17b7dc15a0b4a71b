// Day numbers to and from the Gregorian calendar, and the date forms.
#include "values/dates.h"

#include <array>
#include <cstdio>

#include "platform/clock.h"
#include "values/strings.h"

namespace vandara::rt {

namespace {
// Turns dates into day numbers and back by counting in 400-year cycles of years that begin in
// March, which puts the leap day at the end of the year. DATE and civilDate are the two directions
// and share kEpoch, the offset that makes day 0 fall on 28 December 1800. The part, text and
// parsing functions are built on these two. TODAY reads the platform clock, and fullYear depends
// on it, so what parseMmddyy makes of a two-digit year moves with the current year.
constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};

// Rounds down where C++ division rounds toward zero: floorDiv(-1, 12) is -1, not 0. Dates before
// the epoch and months below 1 rely on this.
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1 March of year 0 (proleptic Gregorian) to the date; month 1-12, any day.
constexpr int64_t daysFromCivil(int64_t year, int month, int64_t day) {
    // January and February belong to the March-based year that began the year before.
    year -= month <= 2;
    const int64_t era = floorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 gives the days before each: 0 for March,
    // 31 for April, 61 for May.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

constexpr int64_t kEpoch = daysFromCivil(1800, 12, 28);  // constant, so DATE works in other files' globals too
}  // namespace

int32_t DATE(int month, int day, int year) {
    // Month 0 of 1993 gives m0 = -1, so the year drops to 1992 and the month becomes 12.
    const int64_t m0 = int64_t{month} - 1;
    const int64_t y = year + floorDiv(m0, 12);
    const int m = static_cast<int>(m0 - floorDiv(m0, 12) * 12) + 1;
    return static_cast<int32_t>(daysFromCivil(y, m, day) - kEpoch);
}

int32_t TODAY() { return platform::clock().today(); }

CivilDate civilDate(int32_t dayNumber) {
    const int64_t z = dayNumber + kEpoch;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year of the cycle. The last term
    // covers the cycle's final day: 146096 - 100 + 4 - 1 = 145999, which gives year 399 rather
    // than 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months 10 and 11 of the March-based year are January and February, so the year goes up by
    // one again below.
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return CivilDate{year, month, day};
}

int dayOfMonth(int32_t dayNumber) { return civilDate(dayNumber).day; }
int monthOf(int32_t dayNumber) { return civilDate(dayNumber).month; }
int yearOf(int32_t dayNumber) { return civilDate(dayNumber).year; }

// Rounding down keeps the result in 0-6 for negative day numbers too: -1 gives 6.
int weekday(int32_t dayNumber) { return static_cast<int>(dayNumber - floorDiv(dayNumber, 7) * 7); }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int month, int year) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int month, int day, int year) {
    return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(month, year);
}

std::string_view monthName(int month) {
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view{};
}

std::string mmddyy(int32_t dayNumber) {
    // Day 0 is a real date to civilDate and would print as 12/28/00.
    if (dayNumber == 0) return std::string(8, ' ');
    const CivilDate d = civilDate(dayNumber);
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.month, d.day, ((d.year % 100) + 100) % 100);
    return text;
}

std::string yearMonthDay(int32_t dayNumber, std::string_view separator) {
    const CivilDate d = civilDate(dayNumber);
    const std::string sep(separator);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%s%02d%s%02d", d.year, sep.c_str(), d.month, sep.c_str(), d.day);
    return text;
}

int fullYear(int twoDigits) {
    const int first = yearOf(TODAY()) - 50;
    // Adds the distance from the window's first year, brought into 0-99. In 2026 first is 1976;
    // for 75, -1901 % 100 is -1, which becomes 99 and gives 2075.
    return first + ((twoDigits - first) % 100 + 100) % 100;
}

std::optional<int32_t> parseMmddyy(std::string_view text) {
    if (isBlank(text)) return 0;
    const size_t first = text.find('/');
    const size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    if (text.find_first_not_of(" /") == std::string_view::npos) return 0;
    const auto part = [](std::string_view digits) -> std::optional<int64_t> {
        const std::string t = trim(digits);
        // Testing for digits first keeps out the signs parseNumber would accept. A third slash
        // fails here too, as it ends up in the year part.
        if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return parseNumber(t);
    };
    const auto month = part(text.substr(0, first));
    const auto day = part(text.substr(first + 1, second - first - 1));
    const auto year = part(text.substr(second + 1));
    if (!month || !day || !year) return std::nullopt;
    const int m = static_cast<int>(*month), d = static_cast<int>(*day), y = fullYear(static_cast<int>(*year));
    // Must come before DATE, which would roll 02/30/93 over to 2 March instead of refusing it.
    if (!isValidDate(m, d, y)) return std::nullopt;
    return DATE(m, d, y);
}

std::string longDate(int32_t dayNumber) {
    const CivilDate d = civilDate(dayNumber);
    return std::string(monthName(d.month)) + " " + number(d.day) + ", " + number(d.year);
}

std::string shortDate(int32_t dayNumber) {
    const CivilDate d = civilDate(dayNumber);
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d,%04d", upper(monthName(d.month).substr(0, 3)).c_str(), d.day, d.year);
    return text;
}

}  // namespace vandara::rt
