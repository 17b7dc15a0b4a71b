// CHECKSCREEN: one bounded step of the caller session per keyboard poll: a piece of screen
// changes out, at most one caller key or sequence in, the carrier, and every 5 seconds the time.
#include "session/chkscrn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/free_memory.h"
#include "remote/bbs_1.h"
#include "remote/caller_globals.h"
#include "remote/caller_keys.h"
#include "remote/getblock.h"
#include "remote/putkbd2.h"
#include "runtime/colors.h"
#include "runtime/control.h"
#include "runtime/direct_output.h"
#include "runtime/keyboard.h"
#include "runtime/strings.h"
#include "serial/comm.h"
#include "session/fatal.h"
#include "session/globals.h"
#include "session/newtime.h"
#include "session/quit.h"

namespace vandara {

std::string memoryDisplay() {
    const int64_t bytes = platform::freeMemoryBytes();
    char text[40];
    std::snprintf(text, sizeof text, "Mem %lld.%03lldk", static_cast<long long>(bytes / 1000),
                  static_cast<long long>(bytes % 1000));
    return text;
}

namespace {
std::string changes(2000, '\0');
int32_t lastTimeCheck = 0;
int32_t timeLeft = 0;

// The bytes of one sequence come a character time apart (33 ms at 300 bit/s), and the idle loop
// may look in between: input that ends inside a sequence is taken as it stands only once no more
// of it has come for this long.
constexpr int32_t kRestOfSequenceWait = 10;  // hundredths
int32_t cutShortSince = 0;                   // clock value; 0 while no sequence waits for its rest
size_t cutShortLength = 0;                   // how much of it had come then

// Wide enough that a shorter number leaves nothing of a longer one behind.
void showMemory() { rt::showText(25, 1, rt::pad(memoryDisplay(), 20)); }

std::string_view pendingInput() { return std::string_view(gs100InBuffer.data, static_cast<size_t>(gisInCount)); }

// True while an unfinished sequence may still get its rest.
bool waitForTheRest() {
    const int32_t now = platform::clock().timeOfDay();
    const auto length = static_cast<size_t>(gisInCount);
    if (cutShortSince == 0 || length != cutShortLength) {
        cutShortSince = now;
        cutShortLength = length;
    }
    return NEWTIME(now, cutShortSince, "-") - 1 < kRestOfSequenceWait;
}

// Step 5 of the caller branch: one key, or one whole sequence, taken from the pending input.
// False when the call ends at once (a plain character was put).
bool callerInput() {
    if (gisInCount == 0) {
        GETNEXTBLOCK();
        return true;
    }
    gisRestartScan = 1;
    CallerKey key = readCallerKey(pendingInput());
    if (key.kind == CallerKey::Kind::Unfinished) {
        GETNEXTBLOCK();                    // the rest may be waiting at the port
        if (gisInCount == 0) return true;  // it flooded, and everything went
        key = readCallerKey(pendingInput());
    }
    if (key.kind == CallerKey::Kind::Unfinished) {
        if (waitForTheRest()) return true;
        key = readCutShort(pendingInput());
    }
    cutShortSince = 0;
    for (size_t i = 0; i < key.length; ++i) GETNEXTCHAR();
    switch (key.kind) {
        case CallerKey::Kind::Key: {
            PUTKBD2(key.keys);
            const bool plainCharacter = key.keys.size() == 1;
            return !plainCharacter;
        }
        case CallerKey::Kind::Redraw: FORCERESET(); return true;
        default: return true;
    }
}

void checkTime() {
    const int32_t now = platform::clock().timeOfDay();
    if (!(now - lastTimeCheck > 500 || now < lastTimeCheck)) return;
    lastTimeCheck = now;
    rt::reportIdleActivity();  // the notice below goes to the caller on the next call
    timeLeft = NEWTIME(gilSessionEnd, now, "-");
    rt::setColor(14, 4);
    if (timeLeft < 0 || timeLeft > 8000000) endSession("time up");
    // Halves round up: (x + half) / whole in integers.
    if (timeLeft < 6001)
        rt::showText(1, 2, rt::number((timeLeft + 50) / 100) + " seconds left!   ");
    else
        rt::showText(1, 2, rt::number((timeLeft + 3000 + 3000) / 6000) + " minutes left   ");
    rt::setDefaultColor();
    showMemory();
}

// A quiet wait sleeps until the next time check (5 seconds on, or midnight, whichever comes first),
// or until a sequence's rest has had its time.
void askToBeCalledWhenDue() {
    const int32_t now = platform::clock().timeOfDay();
    int32_t hundredths = std::min(lastTimeCheck + 501, platform::Clock::kHundredthsPerDay + 1) - now;
    if (cutShortSince != 0) hundredths = std::min(hundredths, cutShortSince + kRestOfSequenceWait - now);
    rt::callIdleAgainWithin(std::chrono::milliseconds(10 * std::clamp<int32_t>(hundredths, 0, 501)));
}
}  // namespace

void CHECKSCREEN() {
    if (gibLocal) {
        showMemory();
        rt::callIdleAgainWithin(std::chrono::seconds(5));
        return;
    }
    if (platform::freeMemoryBytes() < 2000) FATALERROR("CHECKSCREEN - Insufficent memory");
    DUPELIMIT(gisDupeLimit);
    const bool freshPass = gisRestartScan != 0;
    if (freshPass) RESTARTCYCLE();
    const int32_t n = GETCHANGES(changes, 0);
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
    lastTimeCheck = 0;
    cutShortSince = 0;
}

}  // namespace vandara
