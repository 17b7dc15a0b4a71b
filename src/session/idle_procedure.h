// CHECKSCREEN: the idle procedure, called on every keyboard poll.
#pragma once

#include <string>

namespace vandara {

void CHECKSCREEN();

// "Mem " and the free memory in thousands of bytes with its fraction, "k": "Mem 8123456.789k".
std::string memoryDisplay();

// The next call checks the caller's time at once (as the first call after installation does), and
// no sequence is waiting for its rest.
void resetCheckScreenClock();

}  // namespace vandara
