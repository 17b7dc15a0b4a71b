// Handlers only set flags and wake the foreground; the runtime acts on them at its next poll.
#include "platform/signals.h"

#include <atomic>
#include <csignal>

#include "platform/wake.h"

namespace vandara::platform {

namespace {
std::atomic<int> pendingTermination{0};
std::atomic<bool> pendingCtrlBreak{false};
std::atomic<bool> consolePresent{false};
std::atomic<void (*)()> fatalCleanup{nullptr};

void onTermination(int sig) {
    pendingTermination.store(sig);
    wakeForeground();
}

void onInterrupt(int sig) {
    if (consolePresent.load())
        pendingCtrlBreak.store(true);
    else
        pendingTermination.store(sig);
    wakeForeground();
}

void onFatal(int sig) {
    if (auto cleanup = fatalCleanup.load()) cleanup();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}
}  // namespace

void installSignalHandlers() {
    install(SIGTERM, onTermination, 0);
    install(SIGHUP, onTermination, 0);
    install(SIGINT, onInterrupt, 0);
    install(SIGPIPE, SIG_IGN, 0);
    // Past a file-size limit a write then fails (EFBIG) and is reported like a full disk.
    install(SIGXFSZ, SIG_IGN, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, onFatal, SA_RESETHAND);
}

bool terminationRequested() { return pendingTermination.load() != 0; }
int terminationSignal() { return pendingTermination.load(); }
void requestTermination(int signal) {
    pendingTermination.store(signal);
    wakeForeground();
}

void requestCtrlBreak() {
    pendingCtrlBreak.store(true);
    wakeForeground();
}
bool takeCtrlBreak() { return pendingCtrlBreak.exchange(false); }
void setLocalConsolePresent(bool present) { consolePresent.store(present); }

void setFatalSignalCleanup(void (*cleanup)()) { fatalCleanup.store(cleanup); }

}  // namespace vandara::platform
