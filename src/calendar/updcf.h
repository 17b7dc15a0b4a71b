// UPDCALFILE: keeps the per-date day and evening counts of CAL.DAT in step with the items.
#pragma once

#include <string_view>

namespace vandara {

// Counts the item in the ITM buffer into ("A") or out of ("D") its date; either case; any other
// op does nothing. Only ITM.ilEventDate and ITM.ilEventTime are read. A count record that cannot
// be read or written ends the session through FATALERROR ("UPDCALFILE - " and the error).
void UPDCALFILE(std::string_view op);

// An evening item is one at 18:00 or later; every other item, one without a time too, is a day item.
bool isEveningItem(int32_t eventTime);

}  // namespace vandara
