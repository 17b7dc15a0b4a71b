// The pending input, a character at a time, into the caller's key decoder; its keys as key groups.
#include "remote/caller_keys.h"

#include <algorithm>

#include "platform/clock.h"
#include "remote/caller_globals.h"
#include "remote/caller_input.h"

namespace vandara {

namespace {
using platform::DecodedKey;
using platform::KeyDecoder;

// A printable character is its own key group, as the caller typed it; any other keystroke is an
// extended group.
void add(const DecodedKey& key, CallerKeys& out) {
    if (key.kind == DecodedKey::Kind::Redraw) {
        out.redraw = true;
        return;
    }
    if (key.kind != DecodedKey::Kind::Keystroke) return;  // no caller's bytes give Ctrl-Break
    const platform::Keystroke k = key.keystroke;
    if (k.ch >= 0x20 && k.ch <= 0x7E) {
        out.keys += static_cast<char>(k.ch);
        return;
    }
    out.keys += '\0';
    out.keys += static_cast<char>(k.scan);
    out.keys += static_cast<char>(k.ch);
}
}  // namespace

KeyDecoder::Clock::time_point callerKeyTime() {
    return KeyDecoder::Clock::time_point(std::chrono::milliseconds(platform::clock().intervalMilliseconds()));
}

CallerKeys takeCallerKey() {
    CallerKeys out;
    const KeyDecoder::Sink put = [&](const DecodedKey& key) { add(key, out); };
    const auto now = callerKeyTime();
    KeyDecoder& decoder = callerGlobals.keys;
    do {
        const char c = static_cast<char>(GETNEXTCHAR());
        decoder.feed(std::string_view(&c, 1), now, put);
    } while (decoder.waiting() && gisInCount > 0);
    return out;
}

CallerKeys settleCallerKey() {
    CallerKeys out;
    callerGlobals.keys.tick(callerKeyTime(), [&](const DecodedKey& key) { add(key, out); });
    return out;
}

std::optional<std::chrono::milliseconds> callerKeyDueIn() {
    const std::optional<KeyDecoder::Clock::time_point> due = callerGlobals.keys.deadline();
    if (!due) return std::nullopt;
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(*due - callerKeyTime()));
}

}  // namespace vandara
