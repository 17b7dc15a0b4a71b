// The wait loop: key, idle procedure, console, signals; it sleeps only when nothing happened.
#include "runtime/keyboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/keyboard_queue.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "platform/wake.h"

namespace vandara::rt {

namespace {
// How long a quiet wait sleeps between polls. Keys, caller bytes and signals wake it at once, so
// this only paces the idle procedure's periodic work (the caller's time, every 5 seconds).
constexpr int kIdleSleepMs = 20;
constexpr int kMaxAlertRanges = 16;

struct IdleState {
    Procedure procedure;
    int intervalSeconds = 0;
    std::chrono::steady_clock::time_point lastCall{};
    bool inside = false;
    bool activity = false;
};

IdleState idle;
std::map<int, int> translations;
std::array<std::pair<int, int>, kMaxAlertRanges> alertRanges{};
int alertCount = 0;
int lastKey = 0;
Procedure ctrlBreakHandler;
bool insideCtrlBreak = false;
WaitHook waitHook;

// Runs the idle procedure when it is due; true when it reported work.
bool runIdleIfDue() {
    if (!idle.procedure || idle.inside) return false;
    const auto now = std::chrono::steady_clock::now();
    if (idle.intervalSeconds > 0 && now - idle.lastCall < std::chrono::seconds(idle.intervalSeconds))
        return false;
    idle.lastCall = now;
    idle.activity = false;
    idle.inside = true;
    struct Leave {
        ~Leave() { idle.inside = false; }
    } leave;
    const Procedure current = idle.procedure;  // it may replace itself while it runs
    current();
    return idle.activity;
}

void actOnSignals() {
    if (platform::terminationRequested()) endProgram();
    if (platform::takeCtrlBreak() && !insideCtrlBreak) {
        if (!ctrlBreakHandler) endProgram();
        insideCtrlBreak = true;
        struct Leave {
            ~Leave() { insideCtrlBreak = false; }
        } leave;
        ctrlBreakHandler();
    }
}

std::optional<int> takeKey() {
    while (auto keystroke = platform::keyboardQueue().pop()) {
        const int code = key::fromKeystroke(*keystroke);
        if (code != 0) return translateKey(code);
    }
    return std::nullopt;
}
}  // namespace

int waitKey() {
    if (idle.inside) throw std::logic_error("the idle procedure may not wait for keys");
    for (;;) {
        actOnSignals();
        if (auto code = takeKey()) return lastKey = *code;
        const bool busy = runIdleIfDue();
        if (!platform::keyboardQueue().empty()) continue;
        if (waitHook) {
            if (!waitHook()) throw ScriptEnded{};
            continue;
        }
        platform::presentScreen();
        if (!busy) platform::waitForWake(kIdleSleepMs);
    }
}

void waitForEvent(int maxMs) {
    actOnSignals();
    if (waitHook) {
        if (!waitHook()) throw ScriptEnded{};
        return;
    }
    platform::presentScreen();
    platform::waitForWake(maxMs);
}

void idleFor(int ms) {
    if (idle.inside) throw std::logic_error("the idle procedure may not pause");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        actOnSignals();
        const bool busy = runIdleIfDue();
        if (waitHook) {
            if (!waitHook()) throw ScriptEnded{};
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        platform::presentScreen();
        if (!busy) platform::waitForWake(static_cast<int>(std::min<int64_t>(left.count(), kIdleSleepMs)));
    }
}

bool keyWaiting() { return !platform::keyboardQueue().empty(); }

int lastKeycode() { return lastKey; }

void flushKeys() { platform::keyboardQueue().clear(); }

void setKeyTranslation(int from, int to) { translations[from] = to; }
void clearKeyTranslations() { translations.clear(); }
int translateKey(int keycode) {
    auto it = translations.find(keycode);
    return it == translations.end() ? keycode : it->second;
}

bool addAlertKeys(int first, int last) {
    if (alertCount == kMaxAlertRanges) return false;
    alertRanges[alertCount++] = {first, last};
    return true;
}
void clearAlertKeys() { alertCount = 0; }
bool isAlertKey(int keycode) {
    for (int i = 0; i < alertCount; ++i)
        if (keycode >= alertRanges[i].first && keycode <= alertRanges[i].second) return true;
    return false;
}

void setIdleProcedure(Procedure procedure, int intervalSeconds) {
    idle.procedure = std::move(procedure);
    idle.intervalSeconds = intervalSeconds;
    idle.lastCall = {};
}
void removeIdleProcedure() { idle.procedure = nullptr; }
bool insideIdleProcedure() { return idle.inside; }
void reportIdleActivity() { idle.activity = true; }

void setCtrlBreakHandler(Procedure handler) { ctrlBreakHandler = std::move(handler); }

void setWaitHook(WaitHook hook) { waitHook = std::move(hook); }

}  // namespace vandara::rt
