// CHECKSCREEN: one bounded step of the caller session per keyboard poll: a piece of screen
// changes out, at most one caller key or sequence in, the carrier, and every 5 seconds the time.
#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/free_memory.h"
#include "remote/bbs_1.h"
#include "remote/caller_globals.h"
#include "remote/caller_io.h"
#include "remote/putkbd2.h"
#include "runtime/colors.h"
#include "runtime/control.h"
#include "runtime/direct_output.h"
#include "runtime/keyboard.h"
#include "runtime/strings.h"
#include "serial/comm.h"
#include "session/checkscreen.h"
#include "session/exits.h"
#include "session/globals.h"
#include "session/newtime.h"

namespace vandara {

std::string memoryDisplay() {
    const int64_t bytes = platform::freeMemoryBytes();
    char text[40];
    std::snprintf(text, sizeof text, "Mem %lld.%03lldk", static_cast<long long>(bytes / 1000),
                  static_cast<long long>(bytes % 1000));
    return text;
}

namespace {
constexpr int kEsc = 27;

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

void put(std::string_view keys) { PUTKBD2(keys); }

// Extended keystrokes as key groups: 0, scan code, character code.
std::string keyGroup(uint8_t scan, uint8_t ch) { return std::string{'\0', static_cast<char>(scan), static_cast<char>(ch)}; }

// ESC followed by a pair: cursor keys, function keys, the redraw.
void translatePair(int c2, int c3) {
    struct Pair {
        char c2, c3;
        uint8_t scan;
    };
    static constexpr Pair kPairs[] = {
        {'[', 'A', 0x48}, {'[', 'B', 0x50}, {'[', 'C', 0x4D}, {'[', 'D', 0x4B},  // cursor keys
        {'O', 'Q', 0x3C}, {'O', 'w', 0x3D}, {'O', 'x', 0x3E}, {'O', 't', 0x3F},  // F2 to F5
        {'O', 'u', 0x40}, {'O', 'q', 0x41}, {'O', 'r', 0x42}, {'O', 'p', 0x44},  // F6 to F8, F10
    };
    if (c2 == 'O' && c3 == 'P') {
        FORCERESET();
        return;
    }
    for (const Pair& p : kPairs)
        if (p.c2 == c2 && p.c3 == c3) put(keyGroup(p.scan, 0));
}

void translateSingle(int c) {
    switch (c) {
        case 13: put(keyGroup(0x1C, 13)); break;  // Enter
        case 8: put(keyGroup(0x0E, 8)); break;    // Backspace
        case 127: put(keyGroup(0x53, 0)); break;  // Del
        case 224: put(keyGroup(0x52, 0)); break;  // Ins
        case 3: FORCERESET(); break;              // Ctrl-C: redraw
        default: break;                           // dropped
    }
}

// Puts a character back at the front of the pending input.
void unread(int c) {
    std::copy_backward(gs100InBuffer.data, gs100InBuffer.data + gisInCount, gs100InBuffer.data + gisInCount + 1);
    gs100InBuffer.data[0] = static_cast<char>(c);
    ++gisInCount;
}

// Puts the start of a sequence back to wait for its rest; false once it has waited long enough.
bool waitForTheRest(std::initializer_list<int> taken) {
    const int32_t now = platform::clock().timeOfDay();
    if (cutShortSince == 0 || taken.size() != cutShortLength) {
        cutShortSince = now;
        cutShortLength = taken.size();
    }
    if (NEWTIME(now, cutShortSince, "-") - 1 >= kRestOfSequenceWait) {
        cutShortSince = 0;
        return false;
    }
    for (auto c = std::rbegin(taken); c != std::rend(taken); ++c) unread(*c);
    return true;
}

// Step 5 of the caller branch; false when the call ends at once (a plain character was put).
bool callerInput() {
    if (gisInCount == 0) {
        GETNEXTBLOCK();
        return true;
    }
    gisRestartScan = 1;
    const int c = GETNEXTCHAR();
    if (c >= 32 && c <= 126) {
        put(std::string(1, static_cast<char>(c)));
        return false;
    }
    if (c != kEsc) {
        translateSingle(c);
        return true;
    }
    if (gisInCount == 0) {
        if (!waitForTheRest({kEsc})) put(keyGroup(0x01, kEsc));
        return true;
    }
    const int c2 = GETNEXTCHAR();
    if (c2 == kEsc) {
        // A second ESC starts a new sequence, in the next call: putting both in one call would
        // let the second key replace the first in the keyboard queue.
        cutShortSince = 0;
        unread(kEsc);
        put(keyGroup(0x01, kEsc));
        return true;
    }
    if (gisInCount == 0) {
        waitForTheRest({kEsc, c2});  // once it has waited, an unfinished sequence is dropped
        return true;
    }
    cutShortSince = 0;
    translatePair(c2, GETNEXTCHAR());
    return true;
}

void checkTime() {
    const int32_t now = platform::clock().timeOfDay();
    if (!(now - lastTimeCheck > 500 || now < lastTimeCheck)) return;
    lastTimeCheck = now;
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
}  // namespace

void CHECKSCREEN() {
    if (gibLocal) {
        showMemory();
        return;
    }
    if (platform::freeMemoryBytes() < 2000) FATALERROR("CHECKSCREEN - Insufficent memory");
    DUPELIMIT(gisDupeLimit);
    if (gisRestartScan != 0) RESTARTCYCLE();
    const int32_t n = GETCHANGES(changes, 0);
    if (n == 0) {
        gisRestartScan = 1;
    } else {
        gisRestartScan = 0;
        SENDBLOCK(changes, static_cast<int16_t>(n));
        rt::reportIdleActivity();
    }
    const int16_t before = gisInCount;
    const bool goOn = callerInput();
    if (gisInCount != before) rt::reportIdleActivity();
    if (!goOn) return;
    if (!gibDirect && (MODEMSTATUS(gisComPort) & 128) == 0) endSession("carrier lost");
    checkTime();
}

void resetCheckScreenClock() {
    lastTimeCheck = 0;
    cutShortSince = 0;
}

}  // namespace vandara
