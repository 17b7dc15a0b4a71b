// The zone's changes from a year before the span to a year after it, grouped by the state they
// change into: a yearly rule where the changes follow one (the same month, weekday, local time and
// offsets, each year on the nth or the last such weekday of the month), their dates where they do
// not.
#include "feeds/ical_time_zone.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "feeds/ical_lines.h"
#include "platform/time_zone.h"
#include "values/dates.h"

namespace vandara::sysop {

namespace {
constexpr int64_t kDay = 86400;
constexpr int64_t kReach = 400 * kDay;  // how far around the span changes are looked for
constexpr const char* kWeekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int32_t kEpochDay = 61730;  // the day number of 1 January 1970

// A change of the zone as the wall clock before it shows it.
struct Onset {
    int64_t utc = 0;
    platform::ZoneState before, after;
    int64_t local = 0;  // in the offset before
    rt::CivilDate date;
    int weekday = 0;
    int64_t secondOfDay = 0;
    int nth = 0;        // the date is the nth of its weekday in the month
    bool last = false;  // and the last

    Onset(const platform::ZoneShift& shift) : utc(shift.utc), before(shift.before), after(shift.after) {
        local = utc + before.offset;
        const int64_t days = (local >= 0 ? local : local - (kDay - 1)) / kDay;
        const auto dayNumber = static_cast<int32_t>(kEpochDay + days);
        date = rt::civilDate(dayNumber);
        weekday = rt::weekday(dayNumber);
        secondOfDay = local - days * kDay;
        nth = (date.day - 1) / 7 + 1;
        last = date.day + 7 > rt::daysInMonth(date.month, date.year);
    }

    // Whether two changes could belong to one yearly rule.
    bool alike(const Onset& other) const {
        return after == other.after && before.offset == other.before.offset && date.month == other.date.month &&
               weekday == other.weekday && secondOfDay == other.secondOfDay;
    }
};

// Onsets a yearly rule gives: the first is the sub-component's DTSTART.
struct Run {
    std::vector<Onset> onsets;
    bool nthHolds = true;
    bool lastHolds = true;

    const Onset& first() const { return onsets.front(); }
    // The fourth or fifth weekday that is also the last reads as "the last", the common rule.
    bool byLast() const { return lastHolds && (!nthHolds || first().nth >= 4); }

    bool takes(const Onset& onset) const {
        const Onset& end = onsets.back();
        return end.alike(onset) && onset.date.year == end.date.year + 1 &&
               ((nthHolds && onset.nth == first().nth) || (lastHolds && onset.last));
    }
    void add(const Onset& onset) {
        nthHolds = nthHolds && onset.nth == first().nth;
        lastHolds = lastHolds && onset.last;
        onsets.push_back(onset);
    }

    // The local time at which the rule would give its next onset.
    int64_t nextLocal() const {
        const Onset& end = onsets.back();
        const int year = end.date.year + 1, month = end.date.month;
        const int32_t firstOfMonth = rt::DATE(month, 1, year);
        int32_t day = firstOfMonth + (end.weekday - rt::weekday(firstOfMonth) + 7) % 7 + 7 * (first().nth - 1);
        if (byLast()) {
            const int32_t lastOfMonth = rt::DATE(month + 1, 1, year) - 1;
            day = lastOfMonth - (rt::weekday(lastOfMonth) - end.weekday + 7) % 7;
        }
        return (static_cast<int64_t>(day) - kEpochDay) * kDay + end.secondOfDay;
    }
};

std::string offsetText(int offset) {
    const int magnitude = std::abs(offset);
    char text[16];
    if (magnitude % 60 != 0)
        std::snprintf(text, sizeof text, "%c%02d%02d%02d", offset < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60, magnitude % 60);
    else
        std::snprintf(text, sizeof text, "%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    return text;
}

void subComponent(std::string& out, const platform::ZoneState& before, const platform::ZoneState& after, int64_t local,
                  const std::vector<std::string>& rules) {
    const char* kind = after.daylight ? "DAYLIGHT" : "STANDARD";
    appendContentLine(out, std::string("BEGIN:") + kind);
    appendContentLine(out, "DTSTART:" + icalLocalTime(local));
    appendContentLine(out, "TZOFFSETFROM:" + offsetText(before.offset));
    appendContentLine(out, "TZOFFSETTO:" + offsetText(after.offset));
    if (!after.name.empty()) {
        std::string name = "TZNAME:";
        appendIcalUtf8Text(name, after.name);
        appendContentLine(out, name);
    }
    for (const std::string& rule : rules) appendContentLine(out, rule);
    appendContentLine(out, std::string("END:") + kind);
}

std::string ruleOf(const Run& run, int64_t scanEnd) {
    const Onset& first = run.first();
    std::string rule = "RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(first.date.month) +
                       ";BYDAY=" + (run.byLast() ? std::string("-1") : std::to_string(first.nth)) +
                       kWeekdays[first.weekday];
    // A rule still in force past the span goes on; one the zone gave up ends with its last onset.
    if (run.nextLocal() - run.onsets.back().before.offset > scanEnd) return rule;
    // Counted rather than ended by an UNTIL instant, which some readers compare with local times.
    if (run.onsets.size() == 1) return {};
    return rule + ";COUNT=" + std::to_string(run.onsets.size());
}

// The changes into one state from one offset: one sub-component.
struct Group {
    std::vector<Onset> onsets;

    bool takes(const platform::ZoneShift& shift) const {
        const Onset& first = onsets.front();
        return shift.after == first.after && shift.before.offset == first.before.offset;
    }
    bool daylight() const { return onsets.front().after.daylight; }

    // One yearly rule where one gives every onset, else each onset after the first as a date, one
    // to a line (some readers take no list of them).
    std::vector<std::string> rules(int64_t scanEnd) const {
        Run run{{onsets.front()}};
        for (size_t k = 1; k < onsets.size(); ++k) {
            if (!run.takes(onsets[k])) {
                std::vector<std::string> dates;
                for (size_t n = 1; n < onsets.size(); ++n) dates.push_back("RDATE:" + icalLocalTime(onsets[n].local));
                return dates;
            }
            run.add(onsets[k]);
        }
        std::string rule = ruleOf(run, scanEnd);
        if (rule.empty()) return {};
        return {rule};
    }
};

// Readers that find a time's offset from the newest onset of each kind of sub-component before it
// need one of each kind before the first time: each kind starts with its last change before the
// span, and of the others only the changes within it count.
void keepFromLastPastChange(std::vector<Group>& groups, int64_t fromUtc) {
    for (const bool daylight : {false, true}) {
        const Group* last = nullptr;
        int64_t lastUtc = 0;
        for (const Group& group : groups)
            for (const Onset& onset : group.onsets)
                if (group.daylight() == daylight && onset.utc < fromUtc && (!last || onset.utc > lastUtc)) {
                    last = &group;
                    lastUtc = onset.utc;
                }
        for (Group& group : groups) {
            if (group.daylight() != daylight) continue;
            const int64_t keepFrom = &group == last ? lastUtc : fromUtc;
            std::erase_if(group.onsets, [&](const Onset& onset) { return onset.utc < keepFrom; });
        }
    }
    std::erase_if(groups, [](const Group& group) { return group.onsets.empty(); });
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.onsets.front().utc < b.onsets.front().utc; });
}
}  // namespace

std::string icalZoneId(std::string_view zoneName) {
    std::string id(zoneName);
    for (char& c : id) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '_' || c == '-' || c == '+' || c == '.';
        if (!plain) c = '_';
    }
    return id.empty() ? "UTC" : id;
}

std::string icalTimeZone(std::string_view tzid, int64_t fromUtc, int64_t toUtc) {
    const int64_t scanStart = fromUtc - kReach;
    const int64_t scanEnd = std::max(toUtc, fromUtc + kReach);
    const std::vector<platform::ZoneShift> shifts = platform::zoneShifts(scanStart, scanEnd);
    std::vector<Group> groups;
    for (const platform::ZoneShift& shift : shifts) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.takes(shift); });
        if (group != groups.end())
            group->onsets.emplace_back(shift);
        else
            groups.push_back(Group{{Onset(shift)}});
    }
    keepFromLastPastChange(groups, fromUtc);

    std::string out;
    appendContentLine(out, "BEGIN:VTIMEZONE");
    appendContentLine(out, "TZID:" + std::string(tzid));
    if (groups.empty() || groups.front().onsets.front().utc >= fromUtc) {
        // The offset the span starts in, from where the search began.
        const platform::ZoneState start = platform::zoneAt(scanStart);
        const int64_t local = shifts.empty() ? 0 : scanStart + start.offset;
        subComponent(out, start, start, local, {});
    }
    for (const Group& group : groups) {
        const Onset& first = group.onsets.front();
        subComponent(out, first.before, first.after, first.local, group.rules(scanEnd));
    }
    appendContentLine(out, "END:VTIMEZONE");
    return out;
}

}  // namespace vandara::sysop
