// The zone's rules found by asking localtime_r: a day-by-day walk finds each change, and halving
// the day finds its second.
#include "platform/time_zone.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <fstream>

#include "platform/settings.h"

namespace vandara::platform {

namespace {
constexpr int64_t kDay = 86400;

// The part of a zone file's path that names the zone: ".../zoneinfo/Europe/Berlin" gives
// "Europe/Berlin".
std::string afterZoneinfo(const std::string& path) {
    const size_t at = path.find("zoneinfo/");
    return at == std::string::npos ? std::string{} : path.substr(at + 9);
}

ZoneState stateAt(int64_t utc) {
    const time_t t = static_cast<time_t>(utc);
    struct tm local {};
    if (!::localtime_r(&t, &local)) return {};
    return {static_cast<int>(local.tm_gmtoff), local.tm_isdst > 0, local.tm_zone ? local.tm_zone : ""};
}
}  // namespace

std::string zoneName() {
    std::string tz = setting("TZ");
    if (!tz.empty() && tz.front() == ':') tz.erase(0, 1);
    if (!tz.empty()) {
        std::string named = afterZoneinfo(tz);
        return named.empty() ? tz : named;
    }
    if (::getenv("TZ")) return "UTC";  // set but empty: the C library reads it as UTC
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) {
        std::string named = afterZoneinfo(std::string(link, static_cast<size_t>(n)));
        if (!named.empty()) return named;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (std::getline(file, line)) {
        const size_t end = line.find_last_not_of(" \t\r");
        if (end != std::string::npos) return line.substr(0, end + 1);
    }
    return "UTC";
}

ZoneState zoneAt(int64_t utc) {
    ::tzset();
    return stateAt(utc);
}

std::vector<ZoneShift> zoneShifts(int64_t fromUtc, int64_t toUtc) {
    ::tzset();
    std::vector<ZoneShift> shifts;
    ZoneState state = stateAt(fromUtc);
    for (int64_t at = fromUtc; at < toUtc;) {
        const int64_t next = std::min(at + kDay, toUtc);
        if (stateAt(next) == state) {
            at = next;
            continue;
        }
        // The state holds at `low` and has changed by `high`.
        int64_t low = at, high = next;
        while (high - low > 1) {
            const int64_t middle = low + (high - low) / 2;
            (stateAt(middle) == state ? low : high) = middle;
        }
        ZoneShift shift{high, state, stateAt(high)};
        state = shift.after;
        shifts.push_back(std::move(shift));
        at = high;
    }
    return shifts;
}

int64_t utcOfLocal(int64_t local) {
    ::tzset();
    // At most one change falls within a day of any time, so one of the offsets of the day before
    // and the day after fits.
    const int before = stateAt(local - kDay).offset;
    const int after = stateAt(local + kDay).offset;
    const bool beforeFits = stateAt(local - before).offset == before;
    const bool afterFits = stateAt(local - after).offset == after;
    if (beforeFits && afterFits) return std::min(local - before, local - after);
    if (afterFits) return local - after;
    return local - before;
}

}  // namespace vandara::platform
