// Lets the foreground sleep until something happens: a key, a byte from the caller, a signal.
#pragma once

namespace vandara::platform {

// Any thread: ends the foreground's current or next waitForWake early.
void wakeForeground();

// Foreground: sleeps until woken, a signal arrives or the time-out (milliseconds) passes.
void waitForWake(int timeoutMs);

}  // namespace vandara::platform
