// GETINFO: one answer from the caller, echoed character by character.
#include "session/getinfo.h"

#include <algorithm>

#include "platform/clock.h"
#include "remote/caller_globals.h"
#include "remote/caller_io.h"
#include "runtime/control.h"
#include "runtime/keyboard.h"
#include "serial/comm.h"
#include "session/globals.h"
#include "session/newtime.h"
#include "session/quit.h"

namespace vandara {

namespace {
constexpr int32_t kSignOnLimit = 30000;  // 5 minutes in hundredths
int32_t signOnStart = 0;

// Nothing has arrived: a caller who hung up or let the time pass must not hold the node.
void waitForCaller() {
    if (!gibDirect && !carrierPresent(MODEMSTATUS(gisComPort))) endSessionCarrierLost();
    if (NEWTIME(platform::clock().timeOfDay(), signOnStart, "-") - 1 > kSignOnLimit) endSession(kSignOnTooLong);
    rt::waitForEvent(20);
}
}  // namespace

void setSignOnStart(int32_t clockValue) { signOnStart = clockValue; }

int16_t GETINFO(char* answer, size_t capacity, int16_t mask, int16_t ynOnly) {
    std::fill_n(answer, capacity, ' ');
    size_t count = 0;
    for (;;) {
        const int32_t c = RECVCHAR();
        if (c == 0) {
            waitForCaller();
            continue;
        }
        if (c == 8) {
            if (count > 0) {
                --count;
                if (count < capacity) answer[count] = ' ';
                SENDCHAR(8);
            }
        } else if (c == 13 || c == 257) {
            if (!ynOnly || count > 0) return 1;
        } else if (c == 27) {
            count = 0;
            if (!ynOnly) return 0;
        } else if (!ynOnly || c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
            const size_t keep = std::min(count, capacity);
            std::fill(answer + keep, answer + capacity, ' ');
            if (keep < capacity) answer[keep] = static_cast<char>(c);
            ++count;
            SENDCHAR(mask ? '*' : static_cast<uint8_t>(c));
        }
    }
}

}  // namespace vandara
