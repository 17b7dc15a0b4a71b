// The keyboard service: waiting for a key (calling the idle procedure meanwhile), testing for a
// waiting key, the key translation table and the alert keys.
#pragma once

#include <chrono>
#include <functional>

#include "control/control.h"
#include "forms/keycodes.h"

namespace vandara::rt {

// Waits for one key and returns its keycode after translation. While it waits it calls the idle
// procedure, draws the local console and acts on Ctrl-Break and termination signals. Called from
// inside the idle procedure it throws std::logic_error: the idle procedure may not wait for keys.
int waitKey();

// For loops that wait for something other than a key (a caller's byte): acts on Ctrl-Break and
// termination signals, draws the local console, then sleeps until something happens or the time
// (milliseconds) has passed. With a wait hook installed it calls the hook instead of sleeping.
void waitForEvent(int maxMs);

// A pause of about `ms` milliseconds that takes no key: the idle procedure runs (a caller sees
// the screen and their hang-up is noticed), the console draws and signals are acted on. With a
// wait hook installed it calls the hook once instead.
void idleFor(int ms);

// One round of a wait for something outside the program (a database server's answer): acts on
// Ctrl-Break and termination signals, runs the idle procedure when it is due, draws the local
// console, then sleeps until `fd` (-1: none) is ready for `events` (poll(2) events), something
// happens or `maxMs` milliseconds pass. True when `fd` is ready. With a storage wait hook
// installed it calls that hook instead of sleeping. A pass of control from the idle procedure or a
// signal goes through to the caller.
bool idleBeside(int fd, short events, int maxMs);

// True when a keystroke waits in the keyboard queue.
bool keyWaiting();

// The keycode last returned by waitKey.
int lastKeycode();

// Takes and discards every waiting keystroke.
void flushKeys();

// Key translation: a key read as `from` is delivered as `to`.
void setKeyTranslation(int from, int to);
void clearKeyTranslations();
int translateKey(int keycode);

// Alert keys: up to 16 ranges of keycodes that end a form's accept. Returns false when all 16
// ranges are in use.
bool addAlertKeys(int first, int last);
void clearAlertKeys();
bool isAlertKey(int keycode);

// The idle procedure, called while waitKey waits: every `intervalSeconds` seconds, or on every
// poll when the interval is 0.
void setIdleProcedure(Procedure procedure, int intervalSeconds);
void removeIdleProcedure();
bool insideIdleProcedure();
// The idle procedure calls this when it did work (sent bytes, handled input), so that the wait
// polls again at once instead of sleeping.
void reportIdleActivity();
// The idle procedure calls this for its next periodic work: a quiet wait sleeps until a key, a
// caller's byte, a signal or this time, whichever comes first. Without it, an idle procedure of
// interval 0 is called again only when something happens.
void callIdleAgainWithin(std::chrono::milliseconds time);

// Ctrl-Break at the local keyboard: the handler runs from inside the wait (it may wait for keys
// itself). Without a handler Ctrl-Break ends the program.
void setCtrlBreakHandler(Procedure handler);

// Scripted sessions: when installed, the hook is called each time the wait finds no key after
// the idle procedure ran, instead of sleeping. It may queue keys, look at the screen, move the
// clock. Returning false means the script has nothing more to give: the wait then throws
// ScriptEnded.
using WaitHook = std::function<bool()>;
void setWaitHook(WaitHook hook);
struct ScriptEnded {};
// The same for the rounds of idleBeside, the waits for something outside the program.
void setStorageWaitHook(WaitHook hook);

}  // namespace vandara::rt
