// SETCOLOR: the colour set-up, in which each user recolours the screen categories.
#pragma once

namespace vandara {

void SETCOLOR();  // opened with C from the month view

}  // namespace vandara
