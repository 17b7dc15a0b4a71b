// SHOWDAY: the list of one date's items (gilSelDate), ten at a time, from which they are viewed,
// added, changed and removed. Only the user who added an item may change or remove it, except
// the sysop in a local session.
#pragma once

namespace vandara {

void SHOWDAY();

}  // namespace vandara
