// SCHED_EVENTS: the form that takes one recurring event, to be stored as one item for every day,
// or every seventh day, between two dates (recurring_events.h).
#pragma once

#include <cstdint>

#include "values/fixed_string.h"

namespace vandara {

// The event, kept for the rest of the run so the form shows it again when it reopens. Its text is
// the work text XX (data/records.h).
inline rt::FixedString<6> gs6Frequency;  // "Daily"; anything else schedules weekly
inline int32_t gilEventTime = 0;         // time of every occurrence; 0 = no time
inline int32_t gilStartDate = 0;         // the next occurrence; 0 until the form first opens
inline int32_t gilEndDate = 0;           // the last date an occurrence may have
inline rt::FixedString<70> gs70Desc;

void SCHED_EVENTS();  // "Events" in the sysop menu

}  // namespace vandara
