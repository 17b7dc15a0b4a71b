// The events of an iCalendar file from another calendar, read with libical (parsing, time zones,
// recurrence): each occurrence as the door keeps an item, its date and time on the door's own
// clock. A file that does not parse gives nothing but the line that broke it; an event that does
// not fit is refused by its line and UID, and the others still count.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vandara::sysop {

struct IcalOccurrence {
    std::string uid;  // the event's UID (UTF-8, control characters as blanks)
    // Which occurrence of the event: empty for an event that does not recur, else its original
    // start ("20261126", "20260407T170000Z", "20260407T190000" on a floating clock).
    std::string key;
    int line = 0;                      // where its VEVENT begins
    int32_t date = 0;                  // day number in the door's time zone
    int32_t time = 0;                  // time value (hundredths since midnight plus one); 0 for a date alone
    std::string summary, description;  // UTF-8, as the file gives them
};

// What a line of the file says, for the sysop: "line 12 (UID 42@example.org): no DTSTART".
struct IcalNote {
    int line = 0;
    std::string uid;  // empty when no event is concerned or it has none
    std::string what;

    std::string text() const;
};

struct IcalReading {
    std::optional<IcalNote> failure;  // the file does not parse: nothing else counts
    std::vector<IcalOccurrence> occurrences;
    std::vector<IcalNote> refused;      // events that do not fit
    std::set<std::string> refusedUids;  // their items stay as they are
};

// Reads the text of a file. An event that recurs gives the occurrences that start from day `from`
// to day `until`; one that does not, itself, on any date from 1801 to 2099. A file of more than
// 200,000 occurrences is refused whole.
IcalReading readIcal(std::string_view text, int32_t from, int32_t until);

}  // namespace vandara::sysop
