// The caller's port and the pending caller input, shared by the caller I/O and the idle loop.
#pragma once

#include <cstdint>

#include "runtime/fixed_string.h"

namespace vandara {

inline int16_t gisComPort = 1;  // 0 = COM1 to 3 = COM4; 1 until a caller session sets it

inline rt::FixedString<100> gs100InBuffer;  // pending caller input, first gisInCount characters
inline int16_t gisInCount = 0;
inline uint8_t gibHeld = 0;                 // bytes held back from a split block wait
inline rt::FixedString<10> gs10HeldBytes;
inline uint8_t gibHeldCount = 0;

}  // namespace vandara
