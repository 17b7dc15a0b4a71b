// The caller's key table: one character, or one whole escape or control sequence, from the start of
// the caller's pending input, as the key groups that PUTKBD2 takes. A sequence is always taken
// whole: it gives its key, or nothing, and never a typed character. No input gives an Alt key.
#pragma once

#include <cstddef>
#include <string_view>

namespace vandara {

struct CallerKey {
    enum class Kind {
        Key,         // `keys` holds the key groups
        Redraw,      // a full redraw of the caller's screen: Ctrl-C, ESC O P
        Nothing,     // a byte or sequence the table lacks, dropped whole
        Unfinished,  // the input ends inside a sequence whose rest may still come
    };
    Kind kind = Kind::Nothing;
    std::string_view keys;  // key groups: 0, scan code, character code; or a printable byte
    size_t length = 0;      // bytes of the input taken
};

// The first key of the input (which must not be empty).
CallerKey readCallerKey(std::string_view input);

// The first key of input whose rest did not come in time: a lone ESC is the Esc key, and the
// start of a sequence is dropped whole.
CallerKey readCutShort(std::string_view input);

}  // namespace vandara
