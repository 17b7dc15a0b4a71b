// NEWTIME: clock arithmetic on hundredths-plus-one values, wrapping at midnight.
#pragma once

#include <cstdint>
#include <string_view>

#include "values/times.h"

namespace vandara {

// t1 op t2 (op "+" or "-"), plus `seconds` whole seconds, modulo one day. Durations are passed in
// the clock's own form (hundredths plus one). Any other op ends the run through FATALERROR.
int32_t NEWTIME(int32_t t1, int32_t t2, std::string_view op, int32_t seconds = 0);

// A number of minutes in the clock's own form, as NEWTIME takes a duration.
inline int32_t minutesAsClockValue(int32_t minutes) { return minutes * rt::kHundredthsPerMinute + 1; }

}  // namespace vandara
