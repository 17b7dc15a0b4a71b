// OKAY: the yes-or-no key that forms ask for before they change data.
#pragma once

#include <cstdint>

namespace vandara {

// Discards keys typed before, then waits (the idle procedure keeps running, so a caller can
// answer) until y, Y, n or N: 1 for yes, 0 for no. Shows nothing.
int16_t OKAY();

}  // namespace vandara
