// Interim: the sysop tools, the colour set-up and the bulletins are not built yet.
#include "sysop/makebull.h"
#include "sysop/setcolor.h"
#include "sysop/sysop_menu.h"

namespace vandara {

void SYSOP_M() {}
void VERIFYCAL() {}
void PURGE() {}
void SETCOLOR() {}
void PICKCOLOR() {}
void MAKEBULL(uint8_t) {}

}  // namespace vandara
