// SYSOP_M: the sysop menu, which opens verify, purge and the recurring events.
#pragma once

namespace vandara {

void SYSOP_M();  // opened with Alt-S from the month view

}  // namespace vandara
