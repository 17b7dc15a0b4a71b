// The month view's layout and its drawing.
#include "calendar/month_screen.h"

#include <array>
#include <set>
#include <string>

#include "control/context.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/direct_output.h"
#include "platform/event_log.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara::calendar {

namespace {
constexpr rt::Color kBlack{0, 0};
constexpr rt::Color kPanel{10, 5};

constexpr const char* kHelp[] = {
    "Choose a day with", "cursor keys and",  "press Enter to",  "view or add items",
    "for the day. You",  "can also use the", "following keys:", "",
    "<U>p    <D>own",    "<L>eft  <R>ight",  "<B>ack 1 month",  "<F>orward 1 month",
    "<P>revious year",   "<N>ext year",      "<C>olors",        "<T>oday",
    "<A>bout Vandara",   "Ctrl-C - Redraw",  "Esc    - Exit",
};

// A date's counts, or blank for a date without items.
void fillCounts(std::string& field) {
    if (CAL.isDayCount > 0 || CAL.isEveningCount > 0) field = countsText(CAL.isDayCount, CAL.isEveningCount);
}

// The cells' day numbers, right-justified in three; a cell outside the month (day 0) has none.
constexpr std::array<std::array<char, 3>, 32> kDayNumbers = [] {
    std::array<std::array<char, 3>, 32> numbers{};
    for (int day = 1; day < 32; ++day)
        numbers[static_cast<size_t>(day)] = {' ', day < 10 ? ' ' : static_cast<char>('0' + day / 10),
                                             static_cast<char>('0' + day % 10)};
    return numbers;
}();

std::string_view dayNumber(size_t day) {
    return day == 0 ? std::string_view() : std::string_view(kDayNumbers[day].data(), kDayNumbers[day].size());
}

// The dates whose damaged count record the log has named, a part of the context.
struct DamagedCounts {
    static constexpr rt::ContextPart kPart = rt::ContextPart::MonthScreen;
    std::set<int32_t> told;
};

// A damaged count record reads as a day without items; the log names it once a run.
void tellDamaged(int32_t date) {
    if (!rt::part<DamagedCounts>().told.insert(date).second) return;
    platform::logEvent("CAL.DAT: the count record of " + rt::longDate(date) +
                       " is damaged; the month view shows no items that day until Verify Calendar rebuilds the counts");
}

// The counts fields of the month's days, from one walk of CAL.DAT over the month's dates: the
// first record of a date in the key's order is the one a get by its date reads. A field stays
// blank for a date without a record or without items, and for the dates after a read error.
//
// A damaged record stops the walk where it stands, so the days after the last one read are then
// read one by one. A get by a date reads the first record at or after it, so every day from the
// walk's stop up to the damaged record's date meets it; the last of such a run is its date.
std::array<std::string, 32> countsOfMonth(int32_t lastOfPrevious, int length) {
    std::array<std::string, 32> counts;
    std::array<bool, 32> seen{};
    int reached = 0;  // the walk has read every record up to this day
    CAL.ilDate = lastOfPrevious + 1;
    files::CAL.set(CAL_DateKey).ignore();  // a failure is the first read's too
    files::CAL.expect(length + 1);         // a record a date, and the one that ends the month
    rt::Outcome read = files::CAL.next();
    for (; read; read = files::CAL.next()) {
        const int32_t day = CAL.ilDate - lastOfPrevious;
        if (day < 1 || day > length) return counts;
        reached = day;
        if (seen[static_cast<size_t>(day)]) continue;
        seen[static_cast<size_t>(day)] = true;
        fillCounts(counts[static_cast<size_t>(day)]);
    }
    if (read.code() != rt::err::kFileDamaged) return counts;
    int damaged = 0;  // a day that met the damaged record; the record's date is the run's last
    // One day past the month, to tell whether the run ends in it.
    for (int day = reached + 1; day <= length + 1; ++day) {
        CAL.ilDate = lastOfPrevious + day;
        const int code = files::CAL.get(CAL_DateKey).code();
        if (code == rt::err::kFileDamaged) {
            damaged = day;
            continue;
        }
        if (damaged) tellDamaged(lastOfPrevious + damaged);
        damaged = 0;
        if (code == 0 && day <= length)
            fillCounts(counts[static_cast<size_t>(day)]);
        else if (code != 0 && code != rt::err::kRecordNotFound)
            break;  // a file that cannot be read at all: the rest stays blank
    }
    return counts;
}
}  // namespace

MonthScreen::MonthScreen() : form_({.color = kMonthBase}) {
    form_.paint(1, 1, 1, 80, kMonthBanner).paint(25, 1, 1, 80, kMonthBanner).paint(24, 1, 1, 80, kBlack);
    form_.paint(3, 60, 19, 20, kPanel);
    form_.box(2, 1, 23, 80, rt::Frame::mixed());
    form_.box(3, 3, 21, 59, rt::Frame::singleLine());
    for (int column = 1; column < kWeekdays; ++column) form_.vline(3 + 8 * column, 3, 21, rt::Line::Single);
    for (int week = 0; week < 5; ++week) form_.hline(6 + 3 * week, 3, 59, rt::Line::Single);

    form_.text(1, 29, "Welcome To The Vandara!");
    versionField_ = form_.display(1, 65, 15, rt::Align::Right);
    form_.text(2, 21, "Calendar of Events for");
    titleField_ = form_.display(2, 44, 25);
    form_.text(22, 3, "(Day and evening items are shown separately - (4,2) means 4 day, 2 evening)");
    form_.display(23, 13, 56);  // stays blank
    form_.text(25, 28, "Press Alt-S for Sysop Menu");
    int row = 3;
    for (const char* line : kHelp) form_.text(row++, 61, line);

    // The day number field is as wide as the bar, so the bar is the field's own colour and
    // survives every redraw; the number stands right-justified at the cell's sixth and seventh
    // columns.
    for (int cell = 1; cell <= kCells; ++cell) {
        const CellPlace place = cellPlace(cell);
        dayFields_[cell - 1] = form_.display(place.dayRow, place.barCol, kBarWidth);
        countsFields_[cell - 1] = form_.display(place.countsRow, place.countsCol, kCountsWidth);
    }
}

void MonthScreen::open() {
    form_.open();
    rt::hideCursor();
    showVersion();
}

void MonthScreen::close() { form_.close(); }

void MonthScreen::redraw() { form_.redraw(); }

void MonthScreen::showVersion() { form_.set(versionField_, "Ver. " + std::string(kVersion)); }

void MonthScreen::drawMonth(int month, int year) {
    form_.set(titleField_, rt::upper(rt::monthName(month)) + " " + rt::number(year));
    layout_ = monthLayout(month, year);
    const auto counts = countsOfMonth(layout_.lastOfPrevious, layout_.length);
    for (int cell = 1; cell <= kCells; ++cell) {
        const auto day = static_cast<size_t>(layout_.dayAt(cell));
        form_.set(dayFields_[cell - 1], dayNumber(day));
        form_.set(countsFields_[cell - 1], counts[day]);
    }
}

void MonthScreen::highlight(int cell) {
    if (highlighted_ != 0) form_.setFieldColor(dayFields_[highlighted_ - 1], kMonthBase);
    highlighted_ = cell;
    form_.setFieldColor(dayFields_[cell - 1], kMonthBar);
}

bool MonthScreen::hasCounts(int cell) const { return !rt::isBlank(form_.value(countsFields_[cell - 1])); }

}  // namespace vandara::calendar
