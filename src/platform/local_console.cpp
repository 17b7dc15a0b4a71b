// The local console: the terminal, its painter and its key reader, started and stopped together.
#include "platform/local_console.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <memory>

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
    std::unique_ptr<ConsolePainter> painter;
    std::unique_ptr<ConsoleInput> input;
    struct sigaction previousWinch {};
};

Console* active = nullptr;
std::string problem;
bool deferred = false;
std::atomic<bool> resizePending{false};

void onWinch(int) { resizePending.store(true); }

void restoreOnFatalSignal() { ConsoleTerminal::restoreFromSignal(); }

bool headlessBySetting() { return setting("VANDARA_CONSOLE") == "headless"; }
}  // namespace

void startLocalConsole(ConsoleMode mode) {
    if (active || mode == ConsoleMode::Headless || headlessBySetting()) return;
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
    setBell([painter = console->painter.get()] { painter->bell(); });
    console->input = std::make_unique<ConsoleInput>(console->terminal->inputFd());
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
    if (resizePending.exchange(false)) active->painter->resize();
    active->painter->present(screen());
}

void stopLocalConsole() {
    if (!active) return;
    std::unique_ptr<Console> console(active);
    active = nullptr;
    setLocalConsolePresent(false);
    console->input.reset();
    setBell(nullptr);
    console->painter.reset();
    sigaction(SIGWINCH, &console->previousWinch, nullptr);
    setFatalSignalCleanup(nullptr);
    console->terminal.reset();
    holdConsoleOutput(false);
}

}  // namespace vandara::platform
