// Loading the day list's page from ITEMS.DAT.
#include "calendar/day_page.h"

#include <climits>
#include <optional>

#include "context/fatal_error.h"
#include "control/errors.h"
#include "data/files.h"
#include "values/times.h"

namespace vandara::calendar {

namespace {

// The record just read, as an entry, when it belongs to the date.
std::optional<DayEntry> entryOfRead(rt::Outcome read, int32_t date) {
    if (!read || ITM.ilEventDate != date) return std::nullopt;
    return DayEntry{rt::time12(ITM.ilEventTime), ITM.s70Desc, ITM.ilEventDate, ITM.ilEventTime, files::ITEMS.pointer()};
}

std::optional<DayEntry> readOn(int32_t date, bool forward) {
    return entryOfRead(forward ? files::ITEMS.next() : files::ITEMS.previous(), date);
}

// Positions the sequence on a key value (date and time).
void placeOn(int32_t date, int32_t time) {
    clear(ITM);
    ITM.ilEventDate = date;
    ITM.ilEventTime = time;
    files::ITEMS.set(ITM_DateTimeKey).ignore();  // a failure is the next read's too
}

// The first item of the date beyond `from` (or at it, when `including`), forward or backward.
// Records with equal key values follow one another in record-number order.
std::optional<DayEntry> readBeyond(int32_t date, const DayEntry& from, bool forward, bool including) {
    placeOn(from.eventDate, from.eventTime);
    for (;;) {
        auto read = readOn(date, forward);
        if (!read || read->eventTime != from.eventTime) return read;
        const bool beyond = forward ? read->pointer > from.pointer : read->pointer < from.pointer;
        if (beyond || (including && read->pointer == from.pointer)) return read;
    }
}

}  // namespace

DayEntry DayPage::entry(int row) const {
    DayEntry e;
    entries_.get(row, e);
    return e;
}

void DayPage::insert(int at, const DayEntry& entry) {
    if (!entries_.insertAt(at, entry)) FATALERROR("SHOWDAY - " + rt::errorText());
}

// Drops entries from the other end until the page fits.
void DayPage::trimTo(bool keepBottom) {
    while (count() > kRows) entries_.remove(keepBottom ? 1 : count());
}

// Fills the page on from the read given, in the way given, until it is full or the date ends.
void DayPage::fill(std::optional<DayEntry> read, bool forward) {
    while (read) {
        insert(forward ? count() + 1 : 1, *read);
        if (count() == kRows) return;
        read = readOn(date_, forward);
    }
}

void DayPage::loadFirst() {
    entries_.free();
    placeOn(date_, INT32_MIN);
    fill(readOn(date_, true), true);
}

void DayPage::loadLast() {
    entries_.free();
    placeOn(date_, INT32_MAX);
    fill(readOn(date_, false), false);
}

void DayPage::loadFrom(const DayEntry& first) {
    entries_.free();
    fill(readBeyond(date_, first, true, true), true);
    if (count() == 0) loadLast();
}

int DayPage::loadAt(rt::RecordPointer pointer) {
    const rt::Outcome read = files::ITEMS.get(pointer);
    if (!read || ITM.ilEventDate != date_) {
        loadLast();
        return 0;
    }
    loadFrom(*entryOfRead(read, date_));
    for (int row = 1; row <= count(); ++row)
        if (entry(row).pointer == pointer) return row;
    return 0;
}

void DayPage::reload() {
    if (count() == 0) return loadFirst();
    loadFrom(entry(1));
}

bool DayPage::lineForward() { return move(true, 1) == 1; }
bool DayPage::lineBack() { return move(false, 1) == 1; }
int DayPage::pageForward() { return move(true, kRows); }
int DayPage::pageBack() { return move(false, kRows); }

// Up to `limit` items beyond the page's end (forward) or its top, each one dropping an entry
// from the other end once the page is full.
int DayPage::move(bool forward, int limit) {
    if (count() == 0) return 0;
    auto read = readBeyond(date_, entry(forward ? count() : 1), forward, false);
    int came = 0;
    while (read) {
        insert(forward ? count() + 1 : 1, *read);
        trimTo(forward);
        if (++came == limit) break;
        read = readOn(date_, forward);
    }
    return came;
}

}  // namespace vandara::calendar
