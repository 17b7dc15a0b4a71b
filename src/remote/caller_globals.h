// The caller's port and the pending caller input, shared by the caller I/O and the idle loop: a
// part of the context, each global a name for its field.
#pragma once

#include <cstdint>

#include "control/context.h"
#include "platform/key_decoder.h"
#include "values/fixed_string.h"

namespace vandara {

struct CallerGlobals {
    static constexpr rt::ContextPart kPart = rt::ContextPart::Caller;

    int16_t gisComPort = 1;  // 0 = COM1 to 3 = COM4; 1 until a caller session sets it

    rt::FixedString<100> gs100InBuffer;  // pending caller input, first gisInCount characters
    int16_t gisInCount = 0;
    uint8_t gibHeld = 0;  // bytes held back from a split block wait
    rt::FixedString<10> gs10HeldBytes;
    uint8_t gibHeldCount = 0;

    // The start of a key sequence taken from the pending input, waiting there for its rest.
    platform::KeyDecoder keys{platform::kCallerKeys};
};

inline CallerGlobals& callerGlobals = rt::part<CallerGlobals>();

inline int16_t& gisComPort = rt::part<CallerGlobals>().gisComPort;
inline rt::FixedString<100>& gs100InBuffer = rt::part<CallerGlobals>().gs100InBuffer;
inline int16_t& gisInCount = rt::part<CallerGlobals>().gisInCount;
inline uint8_t& gibHeld = rt::part<CallerGlobals>().gibHeld;
inline rt::FixedString<10>& gs10HeldBytes = rt::part<CallerGlobals>().gs10HeldBytes;
inline uint8_t& gibHeldCount = rt::part<CallerGlobals>().gibHeldCount;

}  // namespace vandara
