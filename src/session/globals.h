// Session-wide globals: set by the start-up and the sign-on, read everywhere.
#pragma once

#include <cstdint>

#include "remote/caller_globals.h"
#include "runtime/fixed_string.h"

namespace vandara {

inline uint8_t gibDebug = 0;        // "/DEBUG": trace lines go to the printer
inline uint8_t gibDirect = 0;       // "/DIRECT": the carrier is never checked
inline uint8_t gibBulletinRun = 0;  // "/TODAYBULL" or "/TOMORROWBULL"
inline uint8_t gibLocal = 0;        // "/LOCAL": local session, no serial port

inline rt::FixedString<40> gs40UserName;  // caller identity, "Vandara_Sysop" locally
inline int16_t gisDataBits = 0;
inline int16_t gisParity = 0;
inline int16_t gisStopBits = 0;
inline int16_t gisBaud = 0;         // 38400 is stored as 384
inline int16_t gisComTimeout = 0;   // receive time-out in clock ticks
inline int16_t gisMaxLength = 0;    // output limit of the screen mirror
inline int16_t gisMinutesLeft = 0;  // minutes the caller may stay
inline rt::FixedString<255> gs255ComBuffer;  // the port's receive ring
inline int16_t gisRestartScan = 1;  // the next idle tick restarts the screen scan
inline int16_t gisDupeLimit = 0;    // never changed

inline int32_t gilSessionStart = 0;  // clock value when the calendar was entered
inline int32_t gilSessionEnd = 0;    // clock value at which the caller's time is up

// The calendar's hand-over: the chosen date and the request to the item form.
inline int32_t gilSelDate = 0;
inline int16_t gisAction = 0;  // 1 add, 2 change, 0 after a save

}  // namespace vandara
