// VERIFYCAL: the day counts of CAL.DAT rebuilt from the items.
#pragma once

namespace vandara {

void VERIFYCAL();  // rebuilds CAL.DAT from ITEMS.DAT

}  // namespace vandara
