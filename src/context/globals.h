// Session-wide globals: set by the start-up and the sign-on, read everywhere. They are a part of
// the context (control/context.h), so that a new run in the same process (as tests make) starts
// from the same state as a new process; each global is a name for its field.
#pragma once

#include <cstdint>

#include "control/context.h"
#include "remote/caller_globals.h"
#include "values/fixed_string.h"

namespace vandara {

// What gisAction asks of the item form, and what the form leaves in it after a save.
inline constexpr int16_t kActionSaved = 0;
inline constexpr int16_t kActionAdd = 1;
inline constexpr int16_t kActionChange = 2;

struct SessionGlobals {
    static constexpr rt::ContextPart kPart = rt::ContextPart::SessionGlobals;

    uint8_t gibDebug = 0;        // "/DEBUG": trace lines go to the printer
    uint8_t gibDirect = 0;       // "/DIRECT": the carrier is never checked
    uint8_t gibBulletinRun = 0;  // "/TODAYBULL" or "/TOMORROWBULL"
    uint8_t gibLocal = 0;        // "/LOCAL": local session, no serial port

    rt::FixedString<40> gs40UserName;  // caller identity, "Vandara_Sysop" locally
    int16_t gisDataBits = 0;
    int16_t gisParity = 0;
    int16_t gisStopBits = 0;
    int16_t gisBaud = 0;                  // 38400 is stored as 384
    int16_t gisComTimeout = 0;            // receive time-out in clock ticks
    int16_t gisMaxLength = 0;             // output limit of the screen mirror
    int16_t gisMinutesLeft = 0;           // minutes the caller may stay
    rt::FixedString<255> gs255ComBuffer;  // the port's receive ring
    int16_t gisRestartScan = 1;           // the next idle tick restarts the screen scan
    int16_t gisDupeLimit = 0;             // never changed

    int32_t gilSessionStart = 0;  // clock value when the calendar was entered
    int32_t gilSessionEnd = 0;    // clock value at which the caller's time is up

    // The calendar's hand-over: the chosen date and the request to the item form.
    int32_t gilSelDate = 0;
    int16_t gisAction = kActionSaved;  // kActionAdd, kActionChange, or kActionSaved after a save
};

inline uint8_t& gibDebug = rt::part<SessionGlobals>().gibDebug;
inline uint8_t& gibDirect = rt::part<SessionGlobals>().gibDirect;
inline uint8_t& gibBulletinRun = rt::part<SessionGlobals>().gibBulletinRun;
inline uint8_t& gibLocal = rt::part<SessionGlobals>().gibLocal;
inline rt::FixedString<40>& gs40UserName = rt::part<SessionGlobals>().gs40UserName;
inline int16_t& gisDataBits = rt::part<SessionGlobals>().gisDataBits;
inline int16_t& gisParity = rt::part<SessionGlobals>().gisParity;
inline int16_t& gisStopBits = rt::part<SessionGlobals>().gisStopBits;
inline int16_t& gisBaud = rt::part<SessionGlobals>().gisBaud;
inline int16_t& gisComTimeout = rt::part<SessionGlobals>().gisComTimeout;
inline int16_t& gisMaxLength = rt::part<SessionGlobals>().gisMaxLength;
inline int16_t& gisMinutesLeft = rt::part<SessionGlobals>().gisMinutesLeft;
inline rt::FixedString<255>& gs255ComBuffer = rt::part<SessionGlobals>().gs255ComBuffer;
inline int16_t& gisRestartScan = rt::part<SessionGlobals>().gisRestartScan;
inline int16_t& gisDupeLimit = rt::part<SessionGlobals>().gisDupeLimit;
inline int32_t& gilSessionStart = rt::part<SessionGlobals>().gilSessionStart;
inline int32_t& gilSessionEnd = rt::part<SessionGlobals>().gilSessionEnd;
inline int32_t& gilSelDate = rt::part<SessionGlobals>().gilSelDate;
inline int16_t& gisAction = rt::part<SessionGlobals>().gisAction;

// Everything a run leaves behind in the session, as at program start: the whole context (the
// globals above, the record buffers and files, the error state, every module's part) and the node
// and drop file that the session log's lines name.
void resetSessionState();

}  // namespace vandara
