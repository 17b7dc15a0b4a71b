// The per-date counts as CAL.DAT holds them and as a recount of ITEMS.DAT gives them.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace vandara::test {

using DateCounts = std::map<int32_t, std::pair<int, int>>;  // date: (day items, evening items)

// Every CAL.DAT record with a count other than 0 (records whose counts dropped to 0 stay in the
// file and show nothing, so they are left out).
DateCounts storedCounts();

// The counts that ITEMS.DAT gives, date by date.
DateCounts recountedCounts();

}  // namespace vandara::test
