// SCHED_EVENTS: the form that takes one recurring event, to be stored as one item for every day,
// or every seventh day, between two dates (recurring_events.h).
#pragma once

#include <cstdint>

#include "control/context.h"
#include "values/fixed_string.h"

namespace vandara {

// The event, kept for the rest of the run so the form shows it again when it reopens: a part of
// the context, each global a name for its field. Its text is the work text XX (data/records.h).
struct RecurringEvent {
    static constexpr rt::ContextPart kPart = rt::ContextPart::RecurringEvents;
    rt::FixedString<6> gs6Frequency;  // "Daily"; anything else schedules weekly
    int32_t gilEventTime = 0;         // time of every occurrence; 0 = no time
    int32_t gilStartDate = 0;         // the next occurrence; 0 until the form first opens
    int32_t gilEndDate = 0;           // the last date an occurrence may have
    rt::FixedString<70> gs70Desc;
};

inline rt::FixedString<6>& gs6Frequency = rt::part<RecurringEvent>().gs6Frequency;
inline int32_t& gilEventTime = rt::part<RecurringEvent>().gilEventTime;
inline int32_t& gilStartDate = rt::part<RecurringEvent>().gilStartDate;
inline int32_t& gilEndDate = rt::part<RecurringEvent>().gilEndDate;
inline rt::FixedString<70>& gs70Desc = rt::part<RecurringEvent>().gs70Desc;

void SCHED_EVENTS();  // "Events" in the sysop menu

}  // namespace vandara
