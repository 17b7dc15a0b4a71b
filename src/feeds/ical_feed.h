// The calendar as an iCalendar feed, "vandara.ics", for the calendar clients of phones and desktops:
// one event per item from a month back on (or as many days back as the sysop asks for).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/records.h"

namespace vandara::sysop {

// What every event of one feed shares.
struct IcalCalendar {
    std::string name;       // the calendar's name, UTF-8
    std::string uidDomain;  // after the "@" of every UID: the board's name, made fit for it
    std::string tzid;
    std::string timeZone;  // the VTIMEZONE's content lines
    std::string stamp;     // DTSTAMP, the instant the feed was written
    bool posters = false;  // each event names its poster
};

// The feed's calendar for items from `from` to `last` (day numbers), written now.
IcalCalendar icalCalendar(int32_t from, int32_t last);

// Writes the feed into a text, each content line ended by CR LF.
class IcalWriter {
public:
    IcalWriter(std::string& out, const IcalCalendar& calendar);

    void begin();  // the calendar's properties and its time zone
    void event(const ItemRecord& item, const TextLines& text, int lastLine);
    void end();

private:
    std::string& out_;
    const IcalCalendar& calendar_;
    std::string dateTimePrefix_;  // "DTSTART;TZID=...:"
    std::string line_;
};

// The /ICAL run: writes vandara.ics with the items from `pastDays` days before today on when given
// (else as the setting VANDARA_ICAL_PAST_DAYS says, 31 unless set). False when the file could not be
// written: the old one stays, the console and the log tell why, the run's status is 1.
bool writeIcalFeed(std::optional<int> pastDays = std::nullopt);

}  // namespace vandara::sysop
