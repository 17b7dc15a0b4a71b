// The colour set-up: each user recolours the screen categories.
#pragma once

namespace vandara {

void SETCOLOR();   // opened with C from the month view
void PICKCOLOR();  // the picker grid for one category

}  // namespace vandara
