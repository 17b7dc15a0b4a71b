// The colour set-up: each user recolours the screen categories.
#pragma once

#include <cstdint>

namespace vandara {

// The pair PICKCOLOR starts from and gives back.
inline uint8_t gibChosenForeground = 0;  // 0-15, plus 16 to blink
inline uint8_t gibChosenBackground = 0;  // 0-7

void SETCOLOR();   // opened with C from the month view
void PICKCOLOR();  // the picker grid for one category

}  // namespace vandara
