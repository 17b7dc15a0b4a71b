// The VTIMEZONE made from the system's zone, spelled out from the zones' published rules: yearly
// rules where they hold, the dates of the changes where a zone changed its rules, one offset for a
// zone that never changes, and offsets of half hours; each kind of time from its last change
// before the span.
#include <gtest/gtest.h>

#include "feeds/ical_lines.h"
#include "feeds/ical_time_zone.h"
#include "platform/time_zone.h"
#include "support/scoped_zone.h"
#include "values/dates.h"

namespace vandara::sysop {
namespace {

struct Sub {
    const char* kind;
    const char* start;
    const char* from;
    const char* to;
    const char* name;
    const char* rule;  // the RRULE or RDATE lines; empty: a single onset
};

std::string component(const char* tzid, std::initializer_list<Sub> subs) {
    std::string out = std::string("BEGIN:VTIMEZONE\r\nTZID:") + tzid + "\r\n";
    for (const Sub& s : subs) {
        out += std::string("BEGIN:") + s.kind + "\r\nDTSTART:" + s.start + "\r\nTZOFFSETFROM:" + s.from +
               "\r\nTZOFFSETTO:" + s.to + "\r\nTZNAME:" + s.name + "\r\n";
        if (*s.rule) out += std::string(s.rule) + "\r\n";
        out += std::string("END:") + s.kind + "\r\n";
    }
    return out + "END:VTIMEZONE\r\n";
}

// The span from the first of two dates to the end of the second, in the zone set.
std::string timeZoneFor(const char* tzid, int32_t first, int32_t last) {
    return icalTimeZone(tzid, platform::utcOfLocal(secondsOfDayNumber(first)),
                        platform::utcOfLocal(secondsOfDayNumber(last + 1)));
}

TEST(IcalTimeZone, RulesOfEachHemisphereAndOfHalfHours) {
    struct Case {
        const char* zone;
        int32_t first, last;
        std::string expected;
    };
    const Case cases[] = {
        // Both changes on the last Sunday, each kind from its last change before the span.
        {"Europe/Berlin", rt::DATE(3, 20, 2026), rt::DATE(3, 21, 2026),
         component("Europe/Berlin",
                   {{"DAYLIGHT", "20250330T020000", "+0100", "+0200", "CEST", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"},
                    {"STANDARD", "20251026T030000", "+0200", "+0100", "CET", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"}})},
        // In summer the winter's change before it comes first.
        {"Europe/Berlin", rt::DATE(7, 20, 2026), rt::DATE(7, 21, 2026),
         component("Europe/Berlin",
                   {{"STANDARD", "20251026T030000", "+0200", "+0100", "CET", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"},
                    {"DAYLIGHT", "20260329T020000", "+0100", "+0200", "CEST", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"}})},
        // Summer in the southern winter's months, and a change of half an hour.
        {"Australia/Lord_Howe", rt::DATE(3, 20, 2026), rt::DATE(3, 21, 2026),
         component("Australia/Lord_Howe",
                   {{"STANDARD", "20250406T020000", "+1100", "+1030", "+1030", "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU"},
                    {"DAYLIGHT", "20251005T020000", "+1030", "+1100", "+11", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU"}})},
        {"Asia/Tokyo", rt::DATE(3, 20, 2026), rt::DATE(12, 31, 2030),
         component("Asia/Tokyo", {{"STANDARD", "19700101T000000", "+0900", "+0900", "JST", ""}})},
        // The rules the United States gave up in 2007 and the ones that followed give each kind's
        // changes, which no one yearly rule gives, as dates.
        {"America/New_York", rt::DATE(3, 23, 2005), rt::DATE(3, 9, 2008),
         component("America/New_York",
                   {{"DAYLIGHT", "20040404T020000", "-0500", "-0400", "EDT",
                     "RDATE:20050403T020000\r\nRDATE:20060402T020000\r\nRDATE:20070311T020000\r\nRDATE:20080309T020000"},
                    {"STANDARD", "20041031T020000", "-0400", "-0500", "EST",
                     "RDATE:20051030T020000\r\nRDATE:20061029T020000\r\nRDATE:20071104T020000"}})},
        // The same zone in one year of its rules.
        {"America/New_York", rt::DATE(1, 15, 2027), rt::DATE(1, 16, 2027),
         component("America/New_York",
                   {{"DAYLIGHT", "20260308T020000", "-0500", "-0400", "EDT", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"},
                    {"STANDARD", "20261101T020000", "-0400", "-0500", "EST", "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"}})},
    };
    for (const Case& c : cases) {
        const test::ScopedZone zone(c.zone);
        EXPECT_EQ(timeZoneFor(c.zone, c.first, c.last), c.expected) << c.zone;
    }
}

TEST(IcalTimeZone, TheZonesNameAsATzid) {
    EXPECT_EQ(icalZoneId("America/Argentina/Buenos_Aires"), "America/Argentina/Buenos_Aires");
    EXPECT_EQ(icalZoneId("Etc/GMT+5"), "Etc/GMT+5");
    EXPECT_EQ(icalZoneId("CET-1CEST,M3.5.0,M10.5.0/3"), "CET-1CEST_M3.5.0_M10.5.0/3");
    EXPECT_EQ(icalZoneId(""), "UTC");
}

}  // namespace
}  // namespace vandara::sysop
