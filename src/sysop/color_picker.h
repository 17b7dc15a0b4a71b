// PICKCOLOR: the picker grid in which the colour set-up chooses one category's colours.
#pragma once

#include <cstdint>

namespace vandara {

// The pair PICKCOLOR starts from and gives back.
inline uint8_t gibChosenForeground = 0;  // 0-15, plus 16 to blink
inline uint8_t gibChosenBackground = 0;  // 0-7

void PICKCOLOR();

}  // namespace vandara
