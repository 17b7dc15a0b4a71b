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

IdleState idle;
std::map<int, int> translations;
std::array<std::pair<int, int>, kMaxAlertRanges> alertRanges{};
int alertCount = 0;
int lastKey = 0;
Procedure ctrlBreakHandler;
bool insideCtrlBreak = false;
WaitHook waitHook;
WaitHook storageWaitHook;

// Runs the idle procedure when it is due; true when it reported work.
bool runIdleIfDue() {
    if (!idle.procedure || idle.inside) return false;
    const auto now = std::chrono::steady_clock::now();
    if (idle.intervalSeconds > 0 && now - idle.lastCall < std::chrono::seconds(idle.intervalSeconds))
        return false;
    idle.lastCall = now;
    idle.activity = false;
    idle.due.reset();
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

// How long a quiet round may sleep: until the idle procedure is due again, or until woken (-1).
int sleepMs() {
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
    if (idle.inside) throw std::logic_error("the idle procedure may not wait for keys");
    const ForegroundWait waiting;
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
        if (!busy) platform::waitForWake(sleepMs());
    }
}

void waitForEvent(int maxMs) {
    const ForegroundWait waiting;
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
    const ForegroundWait waiting;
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
        const int due = sleepMs();
        if (!busy) platform::waitForWake(static_cast<int>(due < 0 ? left.count() : std::min<int64_t>(left.count(), due)));
    }
}

bool idleBeside(int fd, short events, int maxMs) {
    const ForegroundWait waiting;
    actOnSignals();
    const bool busy = runIdleIfDue();
    if (storageWaitHook) {
        if (!storageWaitHook()) throw ScriptEnded{};
        return fd >= 0 && platform::waitForWakeOr(fd, events, 0);
    }
    platform::presentScreen();
    const int due = sleepMs();
    const int sleep = busy ? 0 : due < 0 ? maxMs : std::min(maxMs, due);
    return platform::waitForWakeOr(fd, events, sleep);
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
void callIdleAgainWithin(std::chrono::milliseconds time) {
    const auto at = SteadyClock::now() + time;
    if (!idle.due || at < *idle.due) idle.due = at;
}

void setCtrlBreakHandler(Procedure handler) { ctrlBreakHandler = std::move(handler); }

void setWaitHook(WaitHook hook) { waitHook = std::move(hook); }
void setStorageWaitHook(WaitHook hook) { storageWaitHook = std::move(hook); }

}  // namespace vandara::rt
