// The caller's keys: the pending caller input through the key decoder (the caller's line of the
// one key table), one key or sequence at a time, as the key groups that PUTKBD2 takes. A sequence
// is always taken whole: it gives its key, or nothing, and never a typed character. No input
// gives an Alt key.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/key_decoder.h"

namespace vandara {

struct CallerKeys {
    std::string keys;     // key groups: 0, scan code, character code; or a printable byte
    bool redraw = false;  // the caller asked for a fresh screen (Ctrl-C, ESC O P)
    // One printable character, which the idle loop puts and then ends its call.
    bool typed() const { return keys.size() == 1; }
};

// Takes the pending input (which must not be empty) character by character until one key or
// sequence has ended, or the input has ended inside a sequence whose rest may still come.
CallerKeys takeCallerKey();

// A look at the port found nothing more: a sequence whose rest has not come in time stands as it
// is (a lone ESC is Esc) or is dropped whole.
CallerKeys settleCallerKey();

// How soon settleCallerKey has work; nothing while no sequence waits for its rest.
std::optional<std::chrono::milliseconds> callerKeyDueIn();

// The instant the caller's key decoders count with: the program's clock, which a test may start
// at a fixed instant and move.
platform::KeyDecoder::Clock::time_point callerKeyTime();

}  // namespace vandara
