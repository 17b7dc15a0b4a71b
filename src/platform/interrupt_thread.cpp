// Each round feeds at most one byte to each UART, delivers what the 8259 lets through and runs a
// timer tick when one is due; only a round that found nothing to do sleeps in poll(2), on the
// host lines and an eventfd that wakeInterruptThread writes.
#include "platform/interrupt_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/pc_hardware.h"
#include "platform/wake.h"

namespace vandara::platform {

namespace {
using Steady = std::chrono::steady_clock;
// The wire and the tick go by the clock's steady time, which a test may hold and move on.
Steady::time_point steadyNow() { return clock().steadyNow(); }
constexpr auto kTickPeriod = std::chrono::nanoseconds(54925494);  // 65536 / 1193182 Hz
constexpr int kDrainAtExitMs = 2000;  // the caller's last lines still go out as the door ends
constexpr int kSettleTimeoutMs = 5000;
constexpr int kHeldLookMs = 1;

struct ThreadState {
    std::once_flag started;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex settleLock;
    std::condition_variable settled;
    uint64_t requested = 0;  // guarded by settleLock
    uint64_t completed = 0;  // guarded by settleLock
};

ThreadState& state() {
    static ThreadState* instance = new ThreadState;
    return *instance;
}

thread_local bool onInterruptThread = false;

class Rounds {
public:
    void run() {
        onInterruptThread = true;
        nextTick_ = steadyNow() + kTickPeriod;
        while (!state().stopping.load()) {
            uint64_t want;
            {
                std::lock_guard guard(state().settleLock);
                want = state().requested;
            }
            if (work()) continue;
            preparePoll();
            int ready = poll(fds_.data(), fds_.size(), 0);
            if (ready == 0) {
                {
                    std::lock_guard guard(state().settleLock);
                    state().completed = want;
                }
                state().settled.notify_all();
                ready = poll(fds_.data(), fds_.size(), timeoutMs());
            }
            if (ready > 0) takeResults();
        }
    }

private:
    bool work() {
        bool progress = false;
        const auto now = steadyNow();
        nextByteDue_.reset();
        for (int i = 0; i < kComPorts; ++i) {
            std::shared_ptr<HostLine> line = comUart(i).line();
            if (line) line->recheck();
            if (line != lines_[i]) {
                lines_[i] = line;
                connected_[i] = line && line->connected();
            } else if (line && line->connected() != connected_[i]) {
                connected_[i] = !connected_[i];
                comUart(i).noticeModemChange();
                wakeForeground();
                progress = true;
            }
            std::optional<Steady::time_point> due;
            if (comUart(i).feedReceiver(now, due)) progress = true;
            if (due && (!nextByteDue_ || *due < *nextByteDue_)) nextByteDue_ = due;
        }
        while (const std::optional<int> irq = pic().acknowledge()) {
            deliverInterrupt(static_cast<uint8_t>(Pic8259::kVectorBase + *irq));
            wakeForeground();
            progress = true;
        }
        // A tick due more than a period ahead was timed by a held clock that has been let go.
        if (!timerTickHooked() || nextTick_ - now > kTickPeriod) {
            nextTick_ = now + kTickPeriod;
        } else if (now >= nextTick_) {
            deliverInterrupt(kTimerTickVector);
            nextTick_ += kTickPeriod;
            if (now - nextTick_ > std::chrono::seconds(1)) nextTick_ = now + kTickPeriod;  // fell far behind
            progress = true;
        }
        return progress;
    }

    void preparePoll() {
        fds_.clear();
        fds_.push_back({state().wakeFd, POLLIN, 0});
        for (const auto& line : lines_)
            if (line) line->addPollFds(fds_);
    }

    int timeoutMs() {
        int timeout = -1;
        auto shorten = [&](int ms) {
            if (ms >= 0 && (timeout < 0 || ms < timeout)) timeout = ms;
        };
        // Held time moves only when a test moves it: a look every millisecond sees that soon.
        auto until = [&](Steady::time_point due) {
            if (clock().held()) return shorten(kHeldLookMs);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - steadyNow());
            shorten(std::max<int>(0, static_cast<int>(left.count())));
        };
        if (timerTickHooked()) until(nextTick_);
        for (const auto& line : lines_)
            if (line) shorten(line->recheckMs());
        if (nextByteDue_) until(*nextByteDue_);
        return timeout;
    }

    void takeResults() {
        if (fds_[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = read(state().wakeFd, &count, sizeof count);
        }
        size_t at = 1;
        for (const auto& line : lines_) {
            if (!line) continue;
            line->takePollResults(&fds_[at]);
            at += 2;
        }
    }

    std::array<std::shared_ptr<HostLine>, kComPorts> lines_{};
    std::array<bool, kComPorts> connected_{};
    std::vector<pollfd> fds_;
    Steady::time_point nextTick_;
    std::optional<Steady::time_point> nextByteDue_;  // the earliest byte the wire still holds back
};

void stopAtExit() {
    state().stopping.store(true);
    wakeInterruptThread();
    if (state().thread.joinable()) state().thread.join();
    for (int i = 0; i < kComPorts; ++i)
        if (std::shared_ptr<HostLine> line = comUart(i).line()) line->drain(kDrainAtExitMs);
    for (int i = 0; i < kComPorts; ++i) comUart(i).reset();  // terminals get their modes back
}
}  // namespace

void startInterruptThread() {
    std::call_once(state().started, [] {
        state().wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Signals go to the foreground, whose waits they are meant to end.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        state().thread = std::thread([] { Rounds().run(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        std::atexit(stopAtExit);
    });
}

void wakeInterruptThread() {
    if (onInterruptThread) return;  // it looks again before it sleeps
    startInterruptThread();
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(state().wakeFd, &one, sizeof one);
}

void settleInterrupts() {
    startInterruptThread();
    uint64_t ticket;
    {
        std::lock_guard guard(state().settleLock);
        ticket = ++state().requested;
    }
    wakeInterruptThread();
    std::unique_lock guard(state().settleLock);
    state().settled.wait_for(guard, std::chrono::milliseconds(kSettleTimeoutMs),
                             [&] { return state().completed >= ticket; });
}

}  // namespace vandara::platform
