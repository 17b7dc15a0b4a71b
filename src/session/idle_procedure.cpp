// CHECKSCREEN: one bounded step of the caller session per keyboard poll: a piece of screen
// changes out, at most one caller key or sequence in, the carrier, and every 5 seconds the time.
#include "session/idle_procedure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "context/fatal_error.h"
#include "context/globals.h"
#include "context/quit.h"
#include "control/context.h"
#include "control/control.h"
#include "forms/colors.h"
#include "forms/direct_output.h"
#include "forms/keyboard.h"
#include "platform/clock.h"
#include "platform/free_memory.h"
#include "remote/caller_globals.h"
#include "remote/caller_input.h"
#include "remote/caller_keys.h"
#include "remote/key_injection.h"
#include "remote/screen_mirror.h"
#include "serial/comm.h"
#include "session/time_limit.h"
#include "values/strings.h"
#include "values/times.h"

namespace vandara {

std::string memoryDisplay() {
    const int64_t bytes = platform::freeMemoryBytes();
    char text[40];
    std::snprintf(text, sizeof text, "Mem %lld.%03lldk", static_cast<long long>(bytes / 1000),
                  static_cast<long long>(bytes % 1000));
    return text;
}

namespace {
constexpr size_t kChangesBuffer = 2000;     // what one GETCHANGES may give
constexpr int64_t kLeastFreeMemory = 2000;  // bytes; below it the session cannot go on

constexpr int32_t kSecond = rt::kHundredthsPerSecond;
constexpr int32_t kMinute = rt::kHundredthsPerMinute;
constexpr int32_t kTimeCheckEvery = 5 * kSecond;
// More time left than this (over 22 hours) is an allowance gone wrong: the time is up.
constexpr int32_t kMostTimeLeft = 8000000;

// The time notice on row 1, which the caller sees; the memory on row 25, which only the console
// shows, wide enough that a shorter number leaves nothing of a longer one behind.
constexpr int kNoticeRow = 1, kNoticeColumn = 2;
constexpr rt::Color kNoticeColor{14, 4};  // yellow on red
constexpr int kMemoryRow = 25, kMemoryColumn = 1, kMemoryWidth = 20;

// What CHECKSCREEN keeps from one call to the next, a part of the context.
struct CheckScreenState {
    static constexpr rt::ContextPart kPart = rt::ContextPart::CheckScreen;
    std::string changes = std::string(kChangesBuffer, '\0');
    int32_t lastTimeCheck = 0;
    int32_t timeLeft = 0;
};

CheckScreenState& state() { return rt::part<CheckScreenState>(); }

void showMemory() { rt::showText(kMemoryRow, kMemoryColumn, rt::pad(memoryDisplay(), kMemoryWidth)); }

// Halves round up.
int32_t rounded(int32_t value, int32_t whole) { return (value + whole / 2) / whole; }

// The caller's input: one key, or one whole sequence, taken from the pending input; with
// none pending, a look at the port, and a sequence whose rest did not come settled. False when the
// call ends at once (a plain character was put).
bool callerInput() {
    CallerKeys key;
    if (gisInCount == 0) {
        GETNEXTBLOCK();
        if (gisInCount == 0) key = settleCallerKey();
    } else {
        gisRestartScan = 1;
        key = takeCallerKey();
    }
    if (key.redraw) FORCERESET();
    if (key.keys.empty()) return true;
    gisRestartScan = 1;  // also for a key settled after its wait
    PUTKBD2(key.keys);
    return !key.typed();
}

void checkTime() {
    CheckScreenState& kept = state();
    const int32_t now = platform::clock().timeOfDay();
    if (!(now - kept.lastTimeCheck > kTimeCheckEvery || now < kept.lastTimeCheck)) return;
    kept.lastTimeCheck = now;
    rt::reportIdleActivity();  // the notice below goes to the caller on the next call
    const int32_t timeLeft = kept.timeLeft = NEWTIME(gilSessionEnd, now, "-");
    rt::setColor(kNoticeColor);
    if (timeLeft < 0 || timeLeft > kMostTimeLeft) endSession("time up");
    if (timeLeft <= kMinute)
        rt::showText(kNoticeRow, kNoticeColumn, rt::number(rounded(timeLeft, kSecond)) + " seconds left!   ");
    else
        rt::showText(kNoticeRow, kNoticeColumn,
                     rt::number(rounded(timeLeft + kMinute / 2, kMinute)) + " minutes left   ");
    rt::setDefaultColor();
    showMemory();
}

// A quiet wait sleeps until the next time check (5 seconds on, or midnight, whichever comes first),
// or until a sequence's rest has had its time.
void askToBeCalledWhenDue() {
    const int32_t now = platform::clock().timeOfDay();
    // The first clock value past the check's period, and the first of the next day.
    const int32_t nextCheck = state().lastTimeCheck + kTimeCheckEvery + 1;
    const int32_t hundredths = std::min(nextCheck, platform::Clock::kHundredthsPerDay + 1) - now;
    std::chrono::milliseconds due(10 * std::clamp<int32_t>(hundredths, 0, kTimeCheckEvery + 1));
    if (const auto rest = callerKeyDueIn()) due = std::min(due, *rest);
    rt::callIdleAgainWithin(due);
}
}  // namespace

void CHECKSCREEN() {
    if (gibLocal) {
        showMemory();
        rt::callIdleAgainWithin(std::chrono::seconds(5));
        return;
    }
    if (platform::freeMemoryBytes() < kLeastFreeMemory) FATALERROR("CHECKSCREEN - Insufficent memory");
    DUPELIMIT(gisDupeLimit);
    const bool freshPass = gisRestartScan != 0;
    if (freshPass) RESTARTCYCLE();
    std::string& changes = state().changes;
    const int32_t n = GETCHANGES(changes);
    if (n == 0) {
        gisRestartScan = 1;
        // Only a pass from a fresh snapshot proves the caller in step: the screen may have changed
        // behind one that was under way, so the next call looks again rather than the wait sleep.
        if (!freshPass) rt::reportIdleActivity();
    } else {
        gisRestartScan = 0;
        SENDBLOCK(changes, static_cast<int16_t>(n));
        rt::reportIdleActivity();
    }
    const int16_t before = gisInCount;
    const bool goOn = callerInput();
    if (gisInCount != before) rt::reportIdleActivity();
    if (!goOn) return;
    if (!gibDirect && !carrierPresent(MODEMSTATUS(gisComPort))) endSessionCarrierLost();
    checkTime();
    askToBeCalledWhenDue();
}

void resetCheckScreenClock() {
    state().lastTimeCheck = 0;
    callerGlobals.keys.clear();
}

}  // namespace vandara
