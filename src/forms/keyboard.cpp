// The wait loop: key, idle procedure, console, signals. When a round did nothing it sleeps until
// something happens or the idle procedure's next periodic work is due.
#include "forms/keyboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "control/context.h"
#include "platform/keyboard_queue.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "platform/wake.h"

namespace vandara::rt {

namespace {
using SteadyClock = std::chrono::steady_clock;
constexpr int kMaxAlertRanges = 16;

struct IdleState {
    Procedure procedure;
    int intervalSeconds = 0;
    SteadyClock::time_point lastCall{};
    std::optional<SteadyClock::time_point> due;  // asked for by the last call
    bool inside = false;
    bool activity = false;
};

// The session's keyboard, a part of the context.
struct Keyboard {
    static constexpr ContextPart kPart = ContextPart::Keyboard;
    IdleState idle;
    std::map<int, int> translations;
    std::array<std::pair<int, int>, kMaxAlertRanges> alertRanges{};
    int alertCount = 0;
    int lastKey = 0;
    Procedure ctrlBreakHandler;
    bool insideCtrlBreak = false;
    WaitHook waitHook;
    WaitHook storageWaitHook;
};

Keyboard& keyboard() { return context().part<Keyboard>(); }
IdleState& idleState() { return keyboard().idle; }

// A test's script, run where the wait would sleep: false ends the script.
void runHook(const WaitHook& hook) {
    if (!hook()) throw ScriptEnded{};
}

// Runs the idle procedure when it is due; true when it reported work.
bool runIdleIfDue() {
    IdleState& idle = idleState();
    if (!idle.procedure || idle.inside) return false;
    const auto now = std::chrono::steady_clock::now();
    if (idle.intervalSeconds > 0 && now - idle.lastCall < std::chrono::seconds(idle.intervalSeconds)) return false;
    idle.lastCall = now;
    idle.activity = false;
    idle.due.reset();
    idle.inside = true;
    struct Leave {
        ~Leave() { idleState().inside = false; }
    } leave;
    const Procedure current = idle.procedure;  // it may replace itself while it runs
    current();
    return idle.activity;
}

void actOnSignals() {
    if (platform::terminationRequested()) endProgram();
    Keyboard& state = keyboard();
    if (platform::takeCtrlBreak() && !state.insideCtrlBreak) {
        if (!state.ctrlBreakHandler) endProgram();
        state.insideCtrlBreak = true;
        struct Leave {
            ~Leave() { keyboard().insideCtrlBreak = false; }
        } leave;
        state.ctrlBreakHandler();
    }
}

// How long a quiet round may sleep: until the idle procedure is due again, or until woken (-1).
int sleepMs() {
    const IdleState& idle = idleState();
    if (!idle.procedure) return -1;
    std::optional<SteadyClock::time_point> until = idle.due;
    if (idle.intervalSeconds > 0) until = idle.lastCall + std::chrono::seconds(idle.intervalSeconds);
    if (!until) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// The console is the wait's to draw from its start to its end; otherwise it draws itself.
struct ForegroundWait {
    ForegroundWait() { platform::foregroundWaitBegins(); }
    ~ForegroundWait() { platform::foregroundWaitEnds(); }
    ForegroundWait(const ForegroundWait&) = delete;
    ForegroundWait& operator=(const ForegroundWait&) = delete;
};

std::optional<int> takeKey() {
    while (auto keystroke = platform::keyboardQueue().pop()) {
        const int code = key::fromKeystroke(*keystroke);
        if (code != 0) return translateKey(code);
    }
    return std::nullopt;
}
}  // namespace

int waitKey() {
    if (idleState().inside) throw std::logic_error("the idle procedure may not wait for keys");
    const ForegroundWait waiting;
    for (;;) {
        actOnSignals();
        if (auto code = takeKey()) return keyboard().lastKey = *code;
        const bool busy = runIdleIfDue();
        if (!platform::keyboardQueue().empty()) continue;
        if (const WaitHook& hook = keyboard().waitHook) {
            runHook(hook);
            continue;
        }
        platform::presentScreen();
        if (!busy) platform::waitForWake(sleepMs());
    }
}

void waitForEvent(int maxMs) {
    const ForegroundWait waiting;
    actOnSignals();
    if (const WaitHook& hook = keyboard().waitHook) {
        runHook(hook);
        return;
    }
    platform::presentScreen();
    platform::waitForWake(maxMs);
}

void idleFor(int ms) {
    if (idleState().inside) throw std::logic_error("the idle procedure may not pause");
    const ForegroundWait waiting;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        actOnSignals();
        const bool busy = runIdleIfDue();
        if (const WaitHook& hook = keyboard().waitHook) {
            runHook(hook);
            return;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        platform::presentScreen();
        const int due = sleepMs();
        if (!busy)
            platform::waitForWake(static_cast<int>(due < 0 ? left.count() : std::min<int64_t>(left.count(), due)));
    }
}

bool idleBeside(int fd, short events, int maxMs) {
    const ForegroundWait waiting;
    actOnSignals();
    const bool busy = runIdleIfDue();
    if (const WaitHook& hook = keyboard().storageWaitHook) {
        runHook(hook);
        return fd >= 0 && platform::waitForWakeOr(fd, events, 0);
    }
    platform::presentScreen();
    const int due = sleepMs();
    const int sleep = busy ? 0 : due < 0 ? maxMs : std::min(maxMs, due);
    return platform::waitForWakeOr(fd, events, sleep);
}

bool keyWaiting() { return !platform::keyboardQueue().empty(); }

int lastKeycode() { return keyboard().lastKey; }

void flushKeys() { platform::keyboardQueue().clear(); }

void setKeyTranslation(int from, int to) { keyboard().translations[from] = to; }
void clearKeyTranslations() { keyboard().translations.clear(); }
int translateKey(int keycode) {
    const std::map<int, int>& translations = keyboard().translations;
    auto it = translations.find(keycode);
    return it == translations.end() ? keycode : it->second;
}

bool addAlertKeys(int first, int last) {
    Keyboard& state = keyboard();
    if (state.alertCount == kMaxAlertRanges) return false;
    state.alertRanges[state.alertCount++] = {first, last};
    return true;
}
void clearAlertKeys() { keyboard().alertCount = 0; }
bool isAlertKey(int keycode) {
    const Keyboard& state = keyboard();
    for (int i = 0; i < state.alertCount; ++i)
        if (keycode >= state.alertRanges[i].first && keycode <= state.alertRanges[i].second) return true;
    return false;
}

void setIdleProcedure(Procedure procedure, int intervalSeconds) {
    IdleState& idle = idleState();
    idle.procedure = std::move(procedure);
    idle.intervalSeconds = intervalSeconds;
    idle.lastCall = {};
}
void removeIdleProcedure() { idleState().procedure = nullptr; }
bool insideIdleProcedure() { return idleState().inside; }
void reportIdleActivity() { idleState().activity = true; }
void callIdleAgainWithin(std::chrono::milliseconds time) {
    IdleState& idle = idleState();
    const auto at = SteadyClock::now() + time;
    if (!idle.due || at < *idle.due) idle.due = at;
}

void setCtrlBreakHandler(Procedure handler) { keyboard().ctrlBreakHandler = std::move(handler); }

void setWaitHook(WaitHook hook) { keyboard().waitHook = std::move(hook); }
void setStorageWaitHook(WaitHook hook) { keyboard().storageWaitHook = std::move(hook); }

}  // namespace vandara::rt
