// Lets a waiting thread sleep until something happens: the foreground until a key, a byte from
// the caller or a signal; the interrupt thread until a device has something for it.
#pragma once

namespace vandara::platform {

// Any thread: ends the foreground's current or next waitForWake early.
void wakeForeground();

// Foreground: sleeps until woken, a signal arrives or the time-out (milliseconds) passes.
void waitForWake(int timeoutMs);
// The same, also ending when `fd` is ready for `events` (poll(2) events); true when it is.
bool waitForWakeOr(int fd, short events, int timeoutMs);

// Any thread: the interrupt thread looks again at once (a line was opened, an interrupt became
// pending, a vector changed, output is waiting). The device models call it; the thread registers
// what it does. Until it has, nothing happens.
void wakeInterrupts();

// The interrupt thread's own wake, behind wakeInterrupts.
void registerInterruptWake(void (*wake)());

}  // namespace vandara::platform
