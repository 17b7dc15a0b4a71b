// The VTIMEZONE made from the system's zone, spelled out from the zones' published rules: yearly
// rules where they hold, counted ones for rules a zone gave up, one offset for a zone that never
// changes, and offsets of half hours.
#include <gtest/gtest.h>

#include "platform/time_zone.h"
#include "runtime/dates.h"
#include "support/scoped_zone.h"
#include "sysop/ical_lines.h"
#include "sysop/ical_time_zone.h"

namespace vandara::sysop {
namespace {

struct Sub {
    const char* kind;
    const char* start;
    const char* from;
    const char* to;
    const char* name;
    const char* rule;  // empty: a single onset
};

std::string component(const char* tzid, std::initializer_list<Sub> subs) {
    std::string out = std::string("BEGIN:VTIMEZONE\r\nTZID:") + tzid + "\r\n";
    for (const Sub& s : subs) {
        out += std::string("BEGIN:") + s.kind + "\r\nDTSTART:" + s.start + "\r\nTZOFFSETFROM:" + s.from +
               "\r\nTZOFFSETTO:" + s.to + "\r\nTZNAME:" + s.name + "\r\n";
        if (*s.rule) out += std::string("RRULE:") + s.rule + "\r\n";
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
        // Both changes on the last Sunday, the one in force when the span starts first.
        {"Europe/Berlin", rt::DATE(3, 20, 2026), rt::DATE(3, 21, 2026),
         component("Europe/Berlin",
                   {{"STANDARD", "20251026T030000", "+0200", "+0100", "CET", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"},
                    {"DAYLIGHT", "20260329T020000", "+0100", "+0200", "CEST", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"}})},
        // Summer in the southern winter's months, and a change of half an hour.
        {"Australia/Lord_Howe", rt::DATE(3, 20, 2026), rt::DATE(3, 21, 2026),
         component("Australia/Lord_Howe",
                   {{"DAYLIGHT", "20251005T020000", "+1030", "+1100", "+11", "FREQ=YEARLY;BYMONTH=10;BYDAY=1SU"},
                    {"STANDARD", "20260405T020000", "+1100", "+1030", "+1030", "FREQ=YEARLY;BYMONTH=4;BYDAY=1SU"}})},
        {"Asia/Tokyo", rt::DATE(3, 20, 2026), rt::DATE(12, 31, 2030),
         component("Asia/Tokyo", {{"STANDARD", "19700101T000000", "+0900", "+0900", "JST", ""}})},
        // The rules the United States gave up in 2007 are counted out; the new ones go on.
        {"America/New_York", rt::DATE(3, 23, 2005), rt::DATE(3, 9, 2008),
         component("America/New_York",
                   {{"STANDARD", "20041031T020000", "-0400", "-0500", "EST",
                     "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;COUNT=3"},
                    {"DAYLIGHT", "20050403T020000", "-0500", "-0400", "EDT", "FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;COUNT=2"},
                    {"DAYLIGHT", "20070311T020000", "-0500", "-0400", "EDT", "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"},
                    {"STANDARD", "20071104T020000", "-0400", "-0500", "EST", "FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"}})},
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
