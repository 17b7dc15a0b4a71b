// The sysop menu with its tools: verify the calendar, purge old data, recurring events.
#pragma once

namespace vandara {

void SYSOP_M();    // opened with Alt-S from the month view
void VERIFYCAL();  // rebuilds CAL.DAT from ITEMS.DAT
void PURGE();      // deletes the items whose Remove After date has come

}  // namespace vandara
