// PICKCOLOR: the picker grid in which the colour set-up chooses one category's colours.
#pragma once

#include <cstdint>

#include "control/context.h"

namespace vandara {

// The pair PICKCOLOR starts from and gives back: a part of the context, each global a name for
// its field.
struct ChosenColors {
    static constexpr rt::ContextPart kPart = rt::ContextPart::ColorPicker;
    uint8_t gibChosenForeground = 0;  // 0-15, plus 16 to blink
    uint8_t gibChosenBackground = 0;  // 0-7
};

inline uint8_t& gibChosenForeground = rt::part<ChosenColors>().gibChosenForeground;
inline uint8_t& gibChosenBackground = rt::part<ChosenColors>().gibChosenBackground;

void PICKCOLOR();

}  // namespace vandara
