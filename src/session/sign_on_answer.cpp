// GETINFO: one answer from the caller, echoed character by character.
#include "session/sign_on_answer.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "context/globals.h"
#include "context/quit.h"
#include "control/context.h"
#include "control/control.h"
#include "forms/keyboard.h"
#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "remote/caller_globals.h"
#include "remote/caller_io.h"
#include "remote/caller_keys.h"
#include "serial/comm.h"
#include "session/time_limit.h"
#include "values/times.h"

namespace vandara {

namespace {
constexpr uint8_t kBackspace = 0x08, kEnter = 0x0D, kEsc = 0x1B;  // as the key decoder gives them
constexpr int32_t kSignOnLimit = 5 * rt::kHundredthsPerMinute;
constexpr int kWaitMs = 20;  // how long a wait for the caller's next byte sleeps
// When the sign-on began, a part of the context.
struct SignOnStart {
    static constexpr rt::ContextPart kPart = rt::ContextPart::SignOn;
    int32_t clockValue = 0;
};

// Nothing has arrived: a caller who hung up or let the time pass must not hold the node.
void waitForCaller() {
    if (!gibDirect && !carrierPresent(MODEMSTATUS(gisComPort))) endSessionCarrierLost();
    if (signOnTimeIsUp()) endSession(kSignOnTooLong);
    rt::waitForEvent(kWaitMs);
}
}  // namespace

void setSignOnStart(int32_t clockValue) { rt::part<SignOnStart>().clockValue = clockValue; }

bool signOnTimeIsUp() {
    return NEWTIME(platform::clock().timeOfDay(), rt::part<SignOnStart>().clockValue, "-") - 1 > kSignOnLimit;
}

// The caller's bytes are read as keys, with the caller's line of the key table: Backspace (DEL or
// Ctrl-H) edits, a sequence gives its key or nothing and is never taken into the answer.
int16_t GETINFO(char* answer, size_t capacity, int16_t mask, int16_t ynOnly) {
    std::fill_n(answer, capacity, ' ');
    size_t count = 0;
    std::optional<int16_t> result;
    const platform::KeyDecoder::Sink take = [&](const platform::DecodedKey& key) {
        if (result || key.kind != platform::DecodedKey::Kind::Keystroke) return;
        const uint8_t c = key.keystroke.ch;
        if (c == kBackspace) {
            if (count > 0) {
                --count;
                if (count < capacity) answer[count] = ' ';
                SENDCHAR(kBackspace);
            }
        } else if (c == kEnter) {
            if (!ynOnly || count > 0) result = 1;
        } else if (c == kEsc) {
            count = 0;
            if (!ynOnly) result = 0;
        } else if (c >= 0x20 && c <= 0x7E && (!ynOnly || c == 'y' || c == 'Y' || c == 'n' || c == 'N')) {
            const size_t keep = std::min(count, capacity);
            std::fill(answer + keep, answer + capacity, ' ');
            if (keep < capacity) answer[keep] = static_cast<char>(c);
            ++count;
            SENDCHAR(mask ? '*' : c);
        }
    };
    platform::KeyDecoder keys(platform::kCallerKeys);
    while (!result) {
        const int32_t c = RECVCHAR();
        if (c == 0) {
            keys.tick(callerKeyTime(), take);
            if (!result) waitForCaller();
            continue;
        }
        const char byte = static_cast<char>(c);
        keys.feed(std::string_view(&byte, 1), callerKeyTime(), take);
    }
    return *result;
}

}  // namespace vandara
