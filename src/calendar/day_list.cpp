// SHOWDAY: the day list's box, its rows and highlight, and its keys.
#include "calendar/day_list.h"

#include <algorithm>

#include "calendar/day_page.h"
#include "calendar/item_form.h"
#include "calendar/item_viewer.h"
#include "calendar/pop_up.h"
#include "context/fatal_error.h"
#include "context/globals.h"
#include "control/errors.h"
#include "data/files.h"
#include "forms/direct_output.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "items/day_counts.h"
#include "items/item_text.h"
#include "items/item_transaction.h"
#include "remote/key_injection.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara {

namespace {

// The item in ITM may be changed and removed by the user who added it (the names compared with
// letter case, trailing blanks ignored) and by the sysop in a local session.
bool mayChangeItem() { return gibLocal != 0 || ITM.s40UserName == gs40UserName; }

using calendar::DayEntry;
using calendar::DayPage;

constexpr rt::Color kListColor{11, 2};
constexpr rt::Color kBarColor{13, 6};
constexpr int kTimeCol = 4;
constexpr int kDescCol = 12;
constexpr int kDescWidth = 60;
constexpr int kTimeWidth = 7;

class DayList {
public:
    DayList();
    void run();

private:
    void drawRow(int row) const;
    void drawRows() const;
    void highlightAt(int row);
    bool rereadHighlighted() const;

    void lineDown();
    void lineUp();
    void add();
    void change();
    bool remove();  // true when the item was removed
    bool removeHeldItem(std::string& why) const;
    bool notRemoved(std::string_view why);
    void notYours() const;
    bool addToEmptyDate();

    rt::Form box_;
    DayPage page_;
    int row_ = 1;
};

DayList::DayList()
    : box_({.row = 4, .col = 4, .rows = 12, .cols = 74, .color = kListColor, .frame = rt::Frame::doubleLine()}),
      page_(gilSelDate) {
    box_.text(1, 18, "Calendar Items For");
    const int dateField = box_.display(1, 37, 21);
    box_.text(12, 6, "(U)p").text(12, 13, "(D)own").text(12, 22, "(V)iew").text(12, 31, "(C)hange");
    box_.text(12, 42, "(A)dd").text(12, 50, "(R)emove").text(12, 61, "[Esc]-Exit");
    box_.open();
    rt::hideCursor();
    box_.set(dateField, rt::longDate(page_.date()));
}

// List rows are the box's rows 2 to 11.
void DayList::drawRow(int row) const {
    if (row > page_.count()) {
        box_.clearArea(row + 1, 2, 1, 72);
        return;
    }
    const DayEntry e = page_.entry(row);
    box_.showText(row + 1, kTimeCol, rt::pad(e.time, kTimeWidth), row == row_ ? kBarColor : kListColor);
    box_.showText(row + 1, kDescCol, rt::pad(e.desc.view().substr(0, kDescWidth), kDescWidth));
}

void DayList::drawRows() const {
    for (int row = 1; row <= DayPage::kRows; ++row) drawRow(row);
}

// After a load: the row of the record asked for, or the last row when it is not on the page.
void DayList::highlightAt(int row) { row_ = row != 0 ? row : page_.count(); }

// At the bottom row the page moves on by a line (the highlight stays on the bottom row) or, when
// it is not full, grows by one.
void DayList::lineDown() {
    if (row_ < page_.count()) {
        ++row_;
        return;
    }
    const bool full = page_.count() == DayPage::kRows;
    if (page_.lineForward() && !full) ++row_;
}

void DayList::lineUp() {
    if (row_ > 1)
        --row_;
    else
        page_.lineBack();
}

// The highlighted item read again into ITM; false when it is gone.
bool DayList::rereadHighlighted() const {
    if (page_.count() == 0) return false;
    return files::ITEMS.get(page_.entry(row_).pointer).ok();
}

void DayList::notYours() const {
    calendar::PopUp box(11, 23, 4, 36, {"You can only remove/change items", "you have added. Press any key."});
    box.waitForKey();
}

void DayList::add() {
    clear(ITM);
    gisAction = kActionAdd;
    ITM.ilEventDate = page_.date();
    UPD_CAL();
    if (gisAction == kActionSaved) highlightAt(page_.loadAt(files::ITEMS.pointer()));
}

void DayList::change() {
    if (!rereadHighlighted()) {
        page_.reload();
        return;
    }
    if (!mayChangeItem()) return notYours();
    gisAction = kActionChange;
    UPD_CAL();
    if (gisAction == kActionSaved) highlightAt(page_.loadAt(files::ITEMS.pointer()));
}

bool DayList::remove() {
    if (!rereadHighlighted()) return false;
    if (!mayChangeItem()) {
        notYours();
        return false;
    }
    {
        calendar::PopUp box(12, 16, 3, 50, {"Are you sure you want to remove this item? y/n"});
        if (!box.askYesNo()) return false;
    }
    // Read once more under a hold, so that a change another node is saving lands first and the
    // counts lose the version that is removed.
    const rt::RecordPointer pointer = page_.entry(row_).pointer;
    std::string why;
    // A removal lost with the database connection is done again from the hold on.
    do {
        rt::Outcome read = files::ITEMS.hold();
        if (read) read = files::ITEMS.get(pointer);
        if (read.code() == rt::err::kRecordNotFound) return true;  // another node removed it
        if (read.code() == rt::err::kFileLocked) return notRemoved(files::ITEMS.fileName() + " IN USE");
        if (!read) FATALERROR("SHOWDAY - " + rt::errorText());
    } while (!removeHeldItem(why) && why.empty());
    if (why.empty()) return true;
    page_.reload();
    return notRemoved(why);
}

bool DayList::notRemoved(std::string_view why) {
    calendar::PopUp box(11, 23, 4, 36, {why, "Not removed. Press any key."});
    box.waitForKey();
    return false;
}

// The held item in ITM, its text and its count go in one transaction. False, with nothing removed
// and the reason, when the hold was broken meanwhile (the node stalled past the hold time and
// another station took the item over), the user stopped waiting for a file another station kept
// or the server ended the transaction of a stalled node; false without a reason when it is to be
// done again (lost with the database connection).
bool DayList::removeHeldItem(std::string& why) const {
    ItemTransaction transaction(ItemTransaction::Kind::Removal);
    if (transaction.ok() && transaction.check(files::ITEMS, files::ITEMS.remove())) {
        GETMEMO(ITM.ilID, "D");
        if (rt::errorCode() == rt::err::kRecordNotFound) rt::clearError();  // it had none
    }
    if (transaction.ok() && transaction.check(files::MEMO)) adjustCount(ITM.ilEventDate, ITM.ilEventTime, -1);
    if (transaction.ok() && transaction.check(files::CAL) && transaction.commit()) return true;
    transaction.cancel();
    if (!transaction.itemStored()) files::ITEMS.release().ignore();  // the transaction's failure is told
    if (transaction.failureCode() == rt::err::kRecordHeld && !transaction.itemStored()) {
        why = "CHANGED BY ANOTHER STATION";
        return false;
    }
    if (transaction.failureCode() == rt::err::kFileLocked && !transaction.itemStored()) {
        why = transaction.failedFile() + " IN USE";
        return false;
    }
    if (transaction.failureCode() == rt::err::kTransactionLost) return false;
    if (transaction.failureCode() == rt::err::kTransactionTimedOut) {
        why = "TIMED OUT";
        return false;
    }
    FATALERROR("SHOWDAY - " + transaction.failureText());
}

// An empty date goes straight to a new item for it; false when it is still empty afterwards.
bool DayList::addToEmptyDate() {
    add();
    if (page_.count() == 0) page_.loadFirst();
    return page_.count() > 0;
}

void DayList::run() {
    const int16_t action = gisAction;
    page_.loadFirst();
    row_ = 1;
    for (;;) {
        if (page_.count() == 0 && !addToEmptyDate()) return;
        row_ = std::clamp(row_, 1, page_.count());
        drawRows();
        gisAction = action;
        const int key = rt::waitKey();
        switch (rt::lower(key)) {
            case rt::key::Up: lineUp(); break;
            case rt::key::Down: lineDown(); break;
            case 'u': PUTKBD2(keygroup::Up); break;
            case 'd': PUTKBD2(keygroup::Down); break;
            case rt::key::PgUp: page_.pageBack(); break;
            case rt::key::PgDn: page_.pageForward(); break;
            case rt::key::CtrlPgUp:
                page_.loadFirst();
                row_ = 1;
                break;
            case rt::key::CtrlPgDn:
                page_.loadLast();
                row_ = page_.count();
                break;
            case rt::key::Enter:
            case 'v':
                if (rereadHighlighted())
                    RECVITEM();
                else
                    page_.reload();
                break;
            case 'a': add(); break;
            case 'c': change(); break;
            case 'r':
                if (remove()) return;
                break;
            case rt::key::Esc:
            case rt::key::FormLeave: return;
            default: break;
        }
    }
}

}  // namespace

void SHOWDAY() {
    DayList list;
    list.run();
}

}  // namespace vandara
