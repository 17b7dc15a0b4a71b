// The page of the day list: up to ten items of one date in ITM:DateTimeKey order, loaded and
// moved line by line or page by page over ITEMS.DAT. The page is a snapshot: items added or
// removed by another node show only when the page is loaded again.
//
// Reads go through the ITM record buffer, which they overwrite. Every move starts again from the
// key value and record pointer of an entry, so an entry whose record has been removed since it
// was read still marks the place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/records.h"
#include "storage/record_file.h"
#include "values/memory_table.h"

namespace vandara::calendar {

struct DayEntry {
    std::string time;  // the 12-hour form, 7 characters
    FixedString<70> desc;
    int32_t eventDate = 0;
    int32_t eventTime = 0;
    rt::RecordPointer pointer = 0;
};

class DayPage {
public:
    static constexpr int kRows = 10;

    explicit DayPage(int32_t date) : date_(date) {}

    int32_t date() const { return date_; }
    int count() const { return entries_.count(); }
    // Entry `row` (1 to count()).
    DayEntry entry(int row) const;

    void loadFirst();
    void loadLast();
    // The page from a record on, when it still belongs to the date; otherwise the last page.
    // Gives the row that holds the record, 0 when it is not on the page.
    int loadAt(rt::RecordPointer pointer);
    // The same page again from its first entry on (or the last page when nothing follows it).
    void reload();

    // The item after the last entry appended, the top entry dropped when the page was full:
    // true when an item came.
    bool lineForward();
    // The item before the first entry put on top, the bottom entry dropped when the page was
    // full: true when an item came.
    bool lineBack();
    // Up to kRows further items, the page keeping its last kRows entries: how many came.
    int pageForward();
    int pageBack();

private:
    void loadFrom(const DayEntry& first);
    void fill(std::optional<DayEntry> read, bool forward);
    int move(bool forward, int limit);
    void insert(int at, const DayEntry& entry);
    void trimTo(bool keepBottom);

    int32_t date_;
    rt::MemoryTable<DayEntry> entries_;
};

}  // namespace vandara::calendar
