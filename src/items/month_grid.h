// The month view's grid: where a month's days fall among the 42 cells (six weeks of seven days,
// Sunday first), where each cell stands on the screen, how a date's counts are written, and the
// design colours the screen and the web page draw it in.
#pragma once

#include <cstdint>
#include <string>

#include "forms/colors.h"

namespace vandara::calendar {

constexpr int kCells = 42;
constexpr int kWeekdays = 7;

// Design colours (foreground, background), shown through the colour table: the month, the title
// and bottom lines, the highlight bar.
constexpr rt::Color kMonthBase{15, 1};
constexpr rt::Color kMonthBanner{14, 4};
constexpr rt::Color kMonthBar{10, 5};

struct MonthLayout {
    int32_t lastOfPrevious = 0;  // the day before the first of the month
    int lead = 0;                // blank cells before day 1: the weekday of the first (0 = Sunday)
    int length = 0;              // days in the month

    // The day of the month in a cell (1-42), 0 for a cell outside the month.
    int dayAt(int cell) const;
};

// Month 1-12 of a four-digit year.
MonthLayout monthLayout(int month, int year);

// The cell of a date within its own month.
int cellOfDate(int32_t date);

// Places of a cell on the screen, rows and columns from 1.
struct CellPlace {
    int dayRow;     // the day number and the highlight bar
    int countsRow;  // the counts field
    int dayCol;     // day number, two characters
    int countsCol;  // counts field, kCountsWidth characters
    int barCol;     // highlight, kBarWidth characters
};
constexpr int kCountsWidth = 7;
constexpr int kBarWidth = 5;
CellPlace cellPlace(int cell);

// The counts field: " (4/2) " for 4 day and 2 evening items, the day count right-justified
// against the slash and the evening count left-justified after it. Counts of 100 or more do not
// fit beside the parentheses, so they are dropped: " 150/2  ", "  4/150 ". A count beyond three
// characters shows as "1k+" (or "-99" below -99, which only drifted counts reach).
std::string countsText(int dayCount, int eveningCount);

// The cell a cursor key moves the highlight to: Left and Right one cell along the weeks (Right
// on a Saturday goes on to the next Sunday), Up and Down one week; never out of the grid. Any
// other key leaves the cell.
int moveCell(int cell, int keycode);

}  // namespace vandara::calendar
