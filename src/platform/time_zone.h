// The system's time zone: its name and its rules (the offset from UTC and the instants it changes),
// read through the C library, so TZ and /etc/localtime count as they do for every other program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vandara::platform {

// Instants are seconds since 1970-01-01 00:00 UTC; local times are seconds since 1970-01-01 00:00
// on the wall clock.

struct ZoneState {
    int offset = 0;         // seconds east of UTC
    bool daylight = false;  // the zone counts it as daylight-saving time
    std::string name;       // "CEST", "+03"
    bool operator==(const ZoneState&) const = default;
};

struct ZoneShift {
    int64_t utc = 0;  // when `after` begins
    ZoneState before, after;
};

// The zone's name in the tz database ("Europe/Berlin"): TZ, else where /etc/localtime links to,
// else /etc/timezone; "UTC" when none of them names one.
std::string zoneName();

ZoneState zoneAt(int64_t utc);

// Every change of the zone's state from `fromUtc` to `toUtc`, in order.
std::vector<ZoneShift> zoneShifts(int64_t fromUtc, int64_t toUtc);

// The instant of a local time. A time skipped by a change is read with the offset before it, a time
// that comes twice means its first coming.
int64_t utcOfLocal(int64_t local);

}  // namespace vandara::platform
