// What the sign-on and the caller's input ask of the caller's line beyond its UART: whether the
// caller has come to a line that waits for them, which character set their terminal takes, and
// to throw away input that floods. Ports are 0 to 3.
#pragma once

namespace vandara::platform {

// True while the port's line waits for its caller's side to be opened (a pty of the door's own
// that nobody has opened yet): it has no carrier yet, but none has dropped either.
bool lineAwaitsCaller(int port);

// Asks the caller's terminal whether it takes UTF-8, unless the line's setting fixed the
// character set; the answers never reach the caller's input. Without an answer within a short
// wait the line stays code page 437.
void startCharsetProbe(int port);
bool charsetProbeRunning(int port);

// Throws away what the caller sent that the port's UART has not taken yet: when the caller's
// input floods, what waits behind the receive ring goes with it.
void discardCallerInput(int port);

}  // namespace vandara::platform
