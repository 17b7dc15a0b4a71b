// The VTIMEZONE of the system's time zone, built from the zone's own changes: yearly rules where the
// changes follow one, their dates where they do not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vandara::sysop {

// The zone's name as a TZID: characters a parameter value cannot hold unquoted become "_".
std::string icalZoneId(std::string_view zoneName);

// The component's content lines, ending CR LF, right for every local time from `fromUtc` to
// `toUtc` (and, where the zone follows rules, the years around them). Each kind of sub-component
// (standard and daylight time) starts with the zone's last change of that kind before `fromUtc`,
// for the readers that look for one of each before every time.
std::string icalTimeZone(std::string_view tzid, int64_t fromUtc, int64_t toUtc);

}  // namespace vandara::sysop
