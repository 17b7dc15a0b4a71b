// The local console: the terminal, its painter, its key reader and the pacer that shows the
// screen while the foreground is busy, started and stopped together.
#include "platform/local_console.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/console_input.h"
#include "platform/console_output.h"
#include "platform/console_painter.h"
#include "platform/console_terminal.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "platform/text_screen.h"
#include "platform/tone.h"

namespace vandara::platform {

namespace {
struct Console {
    std::unique_ptr<ConsoleTerminal> terminal;
    std::unique_ptr<ConsolePainter> painter;  // used under `lock` only, from either thread
    std::unique_ptr<ConsoleInput> input;
    struct sigaction previousWinch {};

    std::mutex lock;
    std::condition_variable wake;
    int waits = 0;          // the foreground's waits in progress; guarded by `lock`
    bool stopping = false;  // guarded by `lock`
    std::thread pacer;
};

Console* active = nullptr;
std::string problem;
bool deferred = false;
std::atomic<bool> resizePending{false};

// Under the console's lock.
void presentLocked(Console& console) {
    if (resizePending.exchange(false)) console.painter->resize();
    console.painter->present(screen());
}

// While the foreground is busy, every kBusyPaceMs it looks whether the screen changed and draws
// what did. While the foreground waits, it sleeps and costs nothing.
void pace(Console& console) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals are the foreground's
    std::unique_lock guard(console.lock);
    for (;;) {
        console.wake.wait(guard, [&] { return console.stopping || console.waits == 0; });
        if (console.wake.wait_for(guard, std::chrono::milliseconds(kBusyPaceMs), [&] { return console.stopping; }))
            return;
        if (console.waits == 0) presentLocked(console);
    }
}

void onWinch(int) { resizePending.store(true); }

void restoreOnFatalSignal() { ConsoleTerminal::restoreFromSignal(); }

bool headlessBySetting() { return setting("VANDARA_CONSOLE") == "headless"; }
}  // namespace

void startLocalConsole(ConsoleMode mode) {
    if (active || mode == ConsoleMode::Headless) return;
    if (headlessBySetting()) {
        problem = "VANDARA_CONSOLE=headless leaves it no screen and no keys";
        return;
    }
    auto console = std::make_unique<Console>();
    console->terminal = ConsoleTerminal::open();
    if (!console->terminal) {
        problem = "there is no terminal to draw on";
        return;
    }
    setFatalSignalCleanup(restoreOnFatalSignal);

    // Ours before ncurses starts, so that it keeps out of resizes; the painter acts on them.
    struct sigaction winch {};
    winch.sa_handler = onWinch;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &console->previousWinch);
    resizePending.store(false);

    console->painter = ConsolePainter::open(console->terminal->outputFd(), problem);
    if (!console->painter) {
        sigaction(SIGWINCH, &console->previousWinch, nullptr);
        setFatalSignalCleanup(nullptr);
        return;
    }
    holdConsoleOutput(true);
    setBell([c = console.get()] {
        std::lock_guard guard(c->lock);
        c->painter->bell();
    });
    console->input = std::make_unique<ConsoleInput>(console->terminal->inputFd());
    console->pacer = std::thread(pace, std::ref(*console));
    active = console.release();
    setLocalConsolePresent(true);

    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(stopLocalConsole);
        atExitRegistered = true;
    }
    presentScreen();
}

void deferLocalConsole() { deferred = true; }

void startDeferredLocalConsole(bool callerOnStandardIo) {
    if (!deferred) return;
    deferred = false;
    startLocalConsole(callerOnStandardIo ? ConsoleMode::Headless : ConsoleMode::Automatic);
}

bool localConsoleActive() { return active != nullptr; }

const std::string& localConsoleProblem() { return problem; }

void presentScreen() {
    if (!active) return;
    std::lock_guard guard(active->lock);
    presentLocked(*active);
}

void foregroundWaitBegins() {
    if (!active) return;
    std::lock_guard guard(active->lock);
    ++active->waits;
}

void foregroundWaitEnds() {
    if (!active) return;
    {
        std::lock_guard guard(active->lock);
        if (active->waits > 0) --active->waits;
        if (active->waits != 0) return;
    }
    active->wake.notify_one();
}

void stopLocalConsole() {
    if (!active) return;
    std::unique_ptr<Console> console(active);
    active = nullptr;
    setLocalConsolePresent(false);
    {
        std::lock_guard guard(console->lock);
        console->stopping = true;
    }
    console->wake.notify_one();
    console->pacer.join();
    console->input.reset();
    setBell(nullptr);
    console->painter.reset();
    sigaction(SIGWINCH, &console->previousWinch, nullptr);
    setFatalSignalCleanup(nullptr);
    console->terminal.reset();
    holdConsoleOutput(false);
}

}  // namespace vandara::platform
