// The screen mirror BBS_1: what changed on the local screen since the caller last saw it, sent
// as the ANSI (or ASCII) stream for the caller's terminal. Rows 1 to 23 are mirrored; 24 and 25
// stay local.
#pragma once

#include <cstdint>
#include <string>

#include "remote/screen_mirror_detector.h"
#include "remote/screen_mirror_encoder.h"

namespace vandara {

namespace bbs1 {

// Everything the mirror keeps from one call to the next: the detector's state and the encoder's
// model of the caller's terminal. A new Mirror is the state at program start.
struct Mirror {
    DetectorState detector;
    Encoder encoder;

    int32_t getChanges(std::string& buffer) { return detectChanges(detector, encoder, buffer); }
    void forceReset();
};

// The program's one mirror, which the operations below drive.
Mirror& mirror();

}  // namespace bbs1

// One step of the change detector. Writes the bytes for the caller from the first byte of
// `buffer` and returns how many of them are meaningful (0: nothing to send); bytes behind them
// may hold dropped output. A buffer too short for the call's output is grown, never shrunk; the
// idle procedure's 2000 bytes suffice unless the limits are raised far.
int32_t GETCHANGES(std::string& buffer);

// Unchanged cells bridged with plain characters before a cursor position is cheaper.
void DUPELIMIT(int16_t n);
// Output length after which a call returns and leaves the rest of the pass to the next call.
void MAXLENGTH(int16_t n);
// The next call abandons the pass in progress and starts afresh from a new snapshot.
void RESTARTCYCLE();
// Forgets what the caller shows: the next call resets attributes, homes the cursor and redraws.
void FORCERESET();

// The caller's terminal, as the sign-on found it.
void COLORMODE(int16_t n);   // 0: monochrome (only blink and reverse conveyed); else colour
void XLATELINES(int16_t n);  // not 0: characters 0x80 and above go out as ASCII look-alikes
void LINERESET(int16_t n);   // low 8 bits not 0: every character in column 1 gets a position

}  // namespace vandara
