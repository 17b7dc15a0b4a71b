// Loading the day list's page from ITEMS.DAT.
#include "calendar/day_page.h"

#include <climits>
#include <optional>

#include "data/files.h"
#include "runtime/errors.h"
#include "runtime/times.h"
#include "session/exits.h"

namespace vandara::calendar {

namespace {

enum class Way { Forward, Backward };

// The record just read, as an entry, when it belongs to the date.
std::optional<DayEntry> entryOfRead(int32_t date) {
    if (rt::errorCode() != 0 || ITM.ilEventDate != date) return std::nullopt;
    return DayEntry{rt::time12(ITM.ilEventTime), ITM.s70Desc, ITM.ilEventDate, ITM.ilEventTime,
                    files::ITEMS.pointer()};
}

std::optional<DayEntry> readOn(int32_t date, Way way) {
    if (way == Way::Forward)
        files::ITEMS.next();
    else
        files::ITEMS.previous();
    return entryOfRead(date);
}

// Positions the sequence on a key value (date and time).
void placeOn(int32_t date, int32_t time) {
    clear(ITM);
    ITM.ilEventDate = date;
    ITM.ilEventTime = time;
    files::ITEMS.set(ITM_DateTimeKey);
}

// The first item of the date beyond `from` (or at it, when `including`), in the given way.
// Records with equal key values follow one another in record-number order.
std::optional<DayEntry> readBeyond(int32_t date, const DayEntry& from, Way way, bool including) {
    placeOn(from.eventDate, from.eventTime);
    for (;;) {
        auto read = readOn(date, way);
        if (!read || read->eventTime != from.eventTime) return read;
        const bool beyond = way == Way::Forward ? read->pointer > from.pointer : read->pointer < from.pointer;
        if (beyond || (including && read->pointer == from.pointer)) return read;
    }
}

}  // namespace

DayEntry DayPage::entry(int row) const {
    DayEntry e;
    entries_.get(row, e);
    return e;
}

bool DayPage::insert(int at, const DayEntry& entry) {
    if (entries_.insertAt(at, entry)) return true;
    FATALERROR("SHOWDAY - " + rt::errorText());
}

// Drops entries from the other end until the page fits.
void DayPage::trimTo(bool keepBottom) {
    while (count() > kRows) entries_.remove(keepBottom ? 1 : count());
}

void DayPage::loadFirst() {
    entries_.free();
    placeOn(date_, INT32_MIN);
    for (auto read = readOn(date_, Way::Forward); read && count() < kRows; read = readOn(date_, Way::Forward))
        insert(count() + 1, *read);
}

void DayPage::loadLast() {
    entries_.free();
    placeOn(date_, INT32_MAX);
    for (auto read = readOn(date_, Way::Backward); read && count() < kRows; read = readOn(date_, Way::Backward))
        insert(1, *read);
}

void DayPage::loadFrom(const DayEntry& first) {
    entries_.free();
    auto read = readBeyond(date_, first, Way::Forward, true);
    for (; read && count() < kRows; read = readOn(date_, Way::Forward)) insert(count() + 1, *read);
    if (count() == 0) loadLast();
}

int DayPage::loadAt(rt::RecordPointer pointer) {
    files::ITEMS.get(pointer);
    if (rt::errorCode() != 0 || ITM.ilEventDate != date_) {
        loadLast();
        return 0;
    }
    loadFrom(*entryOfRead(date_));
    for (int row = 1; row <= count(); ++row)
        if (entry(row).pointer == pointer) return row;
    return 0;
}

void DayPage::reload() {
    if (count() == 0) return loadFirst();
    loadFrom(entry(1));
}

bool DayPage::lineForward() {
    if (count() == 0) return false;
    const auto read = readBeyond(date_, entry(count()), Way::Forward, false);
    if (!read) return false;
    insert(count() + 1, *read);
    trimTo(true);
    return true;
}

bool DayPage::lineBack() {
    if (count() == 0) return false;
    const auto read = readBeyond(date_, entry(1), Way::Backward, false);
    if (!read) return false;
    insert(1, *read);
    trimTo(false);
    return true;
}

int DayPage::pageForward() {
    if (count() == 0) return 0;
    int came = 0;
    for (auto read = readBeyond(date_, entry(count()), Way::Forward, false); read && came < kRows;
         read = readOn(date_, Way::Forward), ++came) {
        insert(count() + 1, *read);
        trimTo(true);
    }
    return came;
}

int DayPage::pageBack() {
    if (count() == 0) return 0;
    int came = 0;
    for (auto read = readBeyond(date_, entry(1), Way::Backward, false); read && came < kRows;
         read = readOn(date_, Way::Backward), ++came) {
        insert(1, *read);
        trimTo(false);
    }
    return came;
}

}  // namespace vandara::calendar

