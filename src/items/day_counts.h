// UPDCALFILE: keeps the per-date day and evening counts of CAL.DAT in step with the items.
#pragma once

#include <cstdint>
#include <string_view>

namespace vandara {

// Counts the item in the ITM buffer into ("A") or out of ("D") its date; either case; any other
// op does nothing. Only ITM.ilEventDate and ITM.ilEventTime are read. The count is read and
// written back in one write transaction of CAL.DAT, so no node's adjustment is lost and a date
// never gets two records. A count record that cannot be read or written ends the session
// through FATALERROR ("UPDCALFILE - " and the error).
void UPDCALFILE(std::string_view op);

// One item counted into (step 1) or out of (step -1) the date, for writers that already hold
// CAL.DAT in a batch of their own. False, with the error left, when the count could not be
// read or written.
bool adjustCount(int32_t date, int32_t eventTime, int16_t step);

// An evening item is one at 18:00 or later; every other item, one without a time too, is a day item.
bool isEveningItem(int32_t eventTime);

}  // namespace vandara
