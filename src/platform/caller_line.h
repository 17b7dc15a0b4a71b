// What the sign-on asks of the caller's line beyond its UART: whether the caller has come to a
// line that waits for them, and which character set their terminal takes. Ports are 0 to 3.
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

}  // namespace vandara::platform
