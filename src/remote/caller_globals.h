// The caller's port and the pending caller input, shared by the caller I/O and the idle loop. They
// live in one value, so that a fixture puts them all back at once; each global names its field.
#pragma once

#include <cstdint>

#include "platform/key_decoder.h"
#include "values/fixed_string.h"

namespace vandara {

struct CallerGlobals {
    int16_t gisComPort = 1;  // 0 = COM1 to 3 = COM4; 1 until a caller session sets it

    rt::FixedString<100> gs100InBuffer;  // pending caller input, first gisInCount characters
    int16_t gisInCount = 0;
    uint8_t gibHeld = 0;                 // bytes held back from a split block wait
    rt::FixedString<10> gs10HeldBytes;
    uint8_t gibHeldCount = 0;

    // The start of a key sequence taken from the pending input, waiting there for its rest.
    platform::KeyDecoder keys{platform::kCallerKeys};
};

inline CallerGlobals callerGlobals;

inline int16_t& gisComPort = callerGlobals.gisComPort;
inline rt::FixedString<100>& gs100InBuffer = callerGlobals.gs100InBuffer;
inline int16_t& gisInCount = callerGlobals.gisInCount;
inline uint8_t& gibHeld = callerGlobals.gibHeld;
inline rt::FixedString<10>& gs10HeldBytes = callerGlobals.gs10HeldBytes;
inline uint8_t& gibHeldCount = callerGlobals.gibHeldCount;

}  // namespace vandara
