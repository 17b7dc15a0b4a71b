// The thread that stands for the PC's interrupt hardware: it waits in poll(2) on the host lines,
// feeds received bytes to the UARTs one at a time, delivers the interrupts the 8259 lets through
// and runs INT 1Ch at 18.2 Hz while that vector is hooked. It sleeps when there is nothing to do.
#pragma once

namespace vandara::platform {

// Starts the thread if it is not running; it runs until the process ends.
void startInterruptThread();

// Makes the thread look again at once, starting it first when it does not run yet. What
// wakeInterrupts (platform/wake.h) does, once the machine has registered it.
void wakeInterruptThread();

// Waits until the thread has gone round its loop at least once after this call, having fed every
// byte it could and delivered every interrupt due. For tests and benchmarks.
void settleInterrupts();

}  // namespace vandara::platform
