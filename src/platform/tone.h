// The PC speaker: a tone of a frequency for a length of time; below 100 Hz it is a silent pause.
#pragma once

#include <functional>

namespace vandara::platform {

// Sounds the bell (when at least 100 Hz) and waits the length, in hundredths of a second. A
// termination signal cuts the wait short.
void tone(int frequency, int hundredths);

// Where the bell goes: the local console installs its own; without one it is silent.
void setBell(std::function<void()> bell);

// Where the wait goes, in hundredths of a second: tests install their own so that they need not
// wait; without one the process sleeps.
void setPause(std::function<void(int hundredths)> pause);

}  // namespace vandara::platform
