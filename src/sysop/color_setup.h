// The colour set-up: each user recolours the screen categories.
#pragma once

namespace vandara {

void SETCOLOR();  // opened with C from the month view

}  // namespace vandara
