// Grid arithmetic of the month view.
#include "items/month_grid.h"

#include "forms/keycodes.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara::calendar {

namespace {
// Never gives more than three characters, which countsText relies on when it places the text
// before the slash.
std::string countText(int count) {
    if (count > 999) return "1k+";
    if (count < -99) return "-99";
    return rt::number(count);
}
}  // namespace

// With lead 3 and length 31, cell 4 is day 1, cell 34 is day 31, and cells 3 and 35 give 0.
int MonthLayout::dayAt(int cell) const {
    const int day = cell - lead;
    return day >= 1 && day <= length ? day : 0;
}

MonthLayout monthLayout(int month, int year) {
    MonthLayout layout;
    layout.lastOfPrevious = rt::DATE(month, 1, year) - 1;
    layout.lead = rt::weekday(layout.lastOfPrevious + 1);
    // The day before the first of the next month; DATE rolls month 13 into January.
    layout.length = rt::dayOfMonth(rt::DATE(month + 1, 1, year) - 1);
    return layout;
}

// The inverse of dayAt: the 10th of a month whose first falls on weekday 3 is in cell 13.
int cellOfDate(int32_t date) {
    const int day = rt::dayOfMonth(date);
    return rt::weekday(date - day + 1) + day;
}

// Cell 9 is week 1, column 1, both counted from 0: rows 7 and 8, columns 14, 12 and 13.
CellPlace cellPlace(int cell) {
    const int week = (cell - 1) / kWeekdays;
    const int column = (cell - 1) % kWeekdays;
    return {4 + 3 * week, 5 + 3 * week, 6 + 8 * column, 4 + 8 * column, 5 + 8 * column};
}

std::string countsText(int dayCount, int eveningCount) {
    const std::string day = countText(dayCount), evening = countText(eveningCount);
    // Both counts must be short, or neither gets its parenthesis. A parenthesis on a
    // three-character count would make 3 - left.size() wrap below zero.
    const bool parenthesised = day.size() < 3 && evening.size() < 3;
    const std::string left = parenthesised ? "(" + day : day, right = parenthesised ? evening + ")" : evening;
    // Written in place: the month view makes 42 of these for every month it shows.
    std::string text(kCountsWidth, ' ');
    left.copy(&text[3 - left.size()], left.size());
    text[3] = '/';
    right.copy(&text[4], right.size());
    return text;
}

int moveCell(int cell, int keycode) {
    int to = cell;
    switch (keycode) {
        case rt::key::Left: to = cell - 1; break;
        case rt::key::Right: to = cell + 1; break;
        case rt::key::Up: to = cell - kWeekdays; break;
        case rt::key::Down: to = cell + kWeekdays; break;
        default: break;
    }
    // A move off the grid is dropped, not cut to the edge: Up from cell 5 gives -2, so the
    // highlight stays on 5.
    return to >= 1 && to <= kCells ? to : cell;
}

}  // namespace vandara::calendar
