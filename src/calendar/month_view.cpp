// SHOWCAL: the month shown, the highlight and the keys of the month view.
#include "calendar/month_view.h"

#include "calendar/month_screen.h"
#include "calendar/pop_up.h"
#include "calendar/day_list.h"
#include "calendar/item_form.h"
#include "remote/key_injection.h"
#include "values/dates.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "context/globals.h"
#include "sysop/color_setup.h"
#include "sysop/sysop_menu.h"
#include "values/strings.h"

namespace vandara {

namespace {

using calendar::MonthScreen;

// Lets both cases through, which run folds to lower case, so U and u act alike. Any other key that
// run has not already handled is dropped without a redraw.
bool isLetter(int key) { return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'); }

void showAbout() {
    rt::Form about({.row = 7, .col = 1, .rows = 14, .cols = 80, .color = {14, 4}, .frame = rt::Frame::blocks()});
    about.text(3, 29, "Vandara  Version " + std::string(calendar::kVersion));
    about.text(5, 10, "A calendar of events that every caller of this board shares.");
    about.text(7, 10, "Open a day to read its items, and add your own: meetings, parties,");
    about.text(8, 10, "club nights, anything the board should know about. You may change");
    about.text(9, 10, "or remove the items you added; the sysop looks after the rest.");
    about.text(11, 10, "Written by the Vandara developers for bulletin-board sysops.");
    about.text(14, 35, "Press Any Key");
    about.open();
    // The box is a local form, so it stays up during this wait and closes on return, giving back
    // the month beneath. That is why run does not redraw after it.
    rt::waitKey();
}

// The view's position is a month, a year and a grid cell. The key handlers change these values
// first, and redrawMonth then puts them on the screen.
class MonthView {
public:
    void run();

private:
    void goToToday();
    void redrawMonth();
    void changeMonth(int by);
    void changeYear(int by);
    void chooseDay();
    bool confirmExit();

    MonthScreen screen_;
    int month_ = 1;
    int year_ = 0;
    int cell_ = 1;
};

// Sets the position only. The caller draws it, which lets run call this before the screen is open.
void MonthView::goToToday() {
    const int32_t today = rt::TODAY();
    month_ = rt::monthOf(today);
    year_ = rt::yearOf(today);
    cell_ = calendar::cellOfDate(today);
}

void MonthView::redrawMonth() {
    screen_.drawMonth(month_, year_);
    screen_.highlight(cell_);  // the same grid position, whatever date it holds now
}

// The years a date can have: the view stops at their ends.
void MonthView::changeMonth(int by) {
    // Worked out on copies, so a step past the first or last year leaves month and year both as
    // they were. From December 1999, +1 gives month 13, which becomes January 2000. The wrap
    // handles steps of one month only.
    int month = month_ + by, year = year_;
    if (month < 1) month = 12, --year;
    if (month > 12) month = 1, ++year;
    if (year < rt::kFirstYear || year > rt::kLastYear) return;
    month_ = month;
    year_ = year;
}

void MonthView::changeYear(int by) {
    if (year_ + by >= rt::kFirstYear && year_ + by <= rt::kLastYear) year_ += by;
}

void MonthView::chooseDay() {
    const int day = screen_.layout().dayAt(cell_);
    if (day == 0) return;  // a cell without a day number
    // The date goes to the day list and the item form through this global, so it is set before
    // either is called. A new item takes it as its event date.
    gilSelDate = rt::DATE(month_, day, year_);
    if (screen_.hasCounts(cell_)) {
        SHOWDAY();
    } else {
        calendar::PopUp box(10, 21, 4, 34, {"No items for this day - do you", "wish to add a new item? y/n"});
        if (!box.askYesNo()) return;
        // UPD_CAL takes kActionChange as a change and any other value as an add. Leaving the form
        // without a save does not reset the value, so it is set afresh here.
        gisAction = kActionAdd;
        UPD_CAL();
    }
    // The question box has gone out of scope by now, so the month is drawn on the bare screen,
    // with counts that include what was just added or changed.
    redrawMonth();
}

bool MonthView::confirmExit() {
    calendar::PopUp box(3, 20, 3, 39, {"Are you sure you want to exit?  y/n"});
    return box.askYesNo();
}

void MonthView::run() {
    goToToday();
    screen_.open();
    redrawMonth();
    for (;;) {
        const int key = rt::waitKey();
        switch (key) {
            case rt::key::Up:
            case rt::key::Down:
            case rt::key::Left:
            case rt::key::Right:
                // A move within the grid leaves the month alone, so only the bar is drawn again.
                cell_ = calendar::moveCell(cell_, key);
                screen_.highlight(cell_);
                continue;
            case rt::key::Enter: chooseDay(); continue;
            case rt::key::Esc:
                if (confirmExit()) return;
                continue;
            case rt::key::alt('S'):
                SYSOP_M();
                screen_.showVersion();
                redrawMonth();
                continue;
            default: break;
        }
        if (!isLetter(key)) continue;
        // In this switch, continue skips the redraw below and break leads to it. A key that
        // changes the month, the year or the cell must therefore break.
        switch (rt::lower(key)) {
            case 'u': PUTKBD2(keygroup::Up); continue;
            case 'd': PUTKBD2(keygroup::Down); continue;
            case 'l': PUTKBD2(keygroup::Left); continue;
            case 'r': PUTKBD2(keygroup::Right); continue;
            case 'a': showAbout(); continue;
            case 'c':
                SETCOLOR();
                screen_.close();
                screen_.open();
                continue;
            case 'b': changeMonth(-1); break;
            case 'f': changeMonth(+1); break;
            case 'p': changeYear(-1); break;
            case 'n': changeYear(+1); break;
            case 't': goToToday(); break;
            default: break;  // any other letter redraws
        }
        redrawMonth();
    }
}

}  // namespace

// The view lives for one call, so each call starts at today's date.
void SHOWCAL() {
    MonthView view;
    view.run();
}

}  // namespace vandara
