// The system's zone through the C library: its name from TZ, its changes, and local times turned
// into instants across a change, where a time is skipped or comes twice.
#include <gtest/gtest.h>

#include "platform/time_zone.h"
#include "support/scoped_zone.h"

namespace vandara::platform {
namespace {

// 2026-03-29 and 2026-10-25 at midnight on the wall clock, as seconds since 1970.
constexpr int64_t kSpringDay = 1774742400;
constexpr int64_t kAutumnDay = 1792886400;
constexpr int64_t kHour = 3600;

TEST(TimeZone, TheNameComesFromTz) {
    struct Case {
        const char* tz;
        const char* name;
    };
    for (const Case& c : {Case{"Europe/Berlin", "Europe/Berlin"}, Case{":America/New_York", "America/New_York"},
                          Case{"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"}, Case{"", "UTC"}}) {
        const test::ScopedZone zone(c.tz);
        EXPECT_EQ(zoneName(), c.name) << c.tz;
    }
}

TEST(TimeZone, LocalTimesAcrossTheChangesOfTheYear) {
    const test::ScopedZone zone("Europe/Berlin");
    struct Case {
        int64_t local, utc;
        const char* what;
    };
    const Case cases[] = {
        {kSpringDay + 1 * kHour, kSpringDay, "01:00 before the clocks go forward"},
        {kSpringDay + 2 * kHour + 1800, kSpringDay + 1 * kHour + 1800, "02:30 is skipped: read as CET"},
        {kSpringDay + 3 * kHour, kSpringDay + 1 * kHour, "03:00 CEST"},
        {kAutumnDay + 2 * kHour + 1800, kAutumnDay + 1800, "02:30 comes twice: the first time, CEST"},
        {kAutumnDay + 3 * kHour + 1800, kAutumnDay + 2 * kHour + 1800, "03:30 CET"},
    };
    for (const Case& c : cases) EXPECT_EQ(utcOfLocal(c.local), c.utc) << c.what;

    const std::vector<ZoneShift> shifts = zoneShifts(kSpringDay - 86400, kAutumnDay + 86400);
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_EQ(shifts[0].utc, kSpringDay + kHour);  // 01:00 UTC
    EXPECT_EQ(shifts[0].before, (ZoneState{3600, false, "CET"}));
    EXPECT_EQ(shifts[0].after, (ZoneState{7200, true, "CEST"}));
    EXPECT_EQ(shifts[1].utc, kAutumnDay + kHour);
    EXPECT_EQ(shifts[1].after, (ZoneState{3600, false, "CET"}));
}

}  // namespace
}  // namespace vandara::platform
