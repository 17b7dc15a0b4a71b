// Signals as the program sees them: a request to end (SIGTERM, SIGHUP), Ctrl-Break, and the
// clean-up that must run even when the process dies of a fatal signal.
#pragma once

namespace vandara::platform {

// Installs the handlers; SIGPIPE is ignored so that a closed caller line shows as a failed write.
void installSignalHandlers();

// A termination signal has arrived (its number, or 0).
bool terminationRequested();
int terminationSignal();
void requestTermination(int signal);

// Ctrl-Break: set by the local console (Ctrl-C) or by SIGINT; taking it clears it. Without a local
// console, where nobody could answer the Program Stop box, SIGINT ends the run like SIGTERM.
void requestCtrlBreak();
bool takeCtrlBreak();
void setLocalConsolePresent(bool present);

// Runs from the handler of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) before the
// signal is raised again: only async-signal-safe work may be done there.
void setFatalSignalCleanup(void (*cleanup)());

}  // namespace vandara::platform
