// The local console: draws the text screen on the terminal the program runs in and turns that
// terminal's keys into PC keystrokes in the keyboard queue.
#pragma once

#include <string>

namespace vandara::platform {

enum class ConsoleMode {
    Automatic,  // draw on the controlling terminal when there is one, else headless
    Headless,   // no drawing, no keys
};

// Starts the console (the setting VANDARA_CONSOLE=headless forces headless). Safe to call once;
// the terminal is restored by stopLocalConsole, at normal exit and on fatal signals.
// It draws on the controlling terminal (/dev/tty), whatever standard input and output are, and
// stays headless when there is none or it cannot place the cursor. The glyphs are written as
// UTF-8: the character type (LC_CTYPE) becomes the user's, or C.UTF-8 when that is not UTF-8.
void startLocalConsole(ConsoleMode mode);

// For a caller session, whose line is known only once the drop file is read: the console starts
// then, unless the caller is on standard input and output (whose terminal is the caller's).
void deferLocalConsole();
void startDeferredLocalConsole(bool callerOnStandardIo);

// True while the console draws on a terminal.
bool localConsoleActive();

// Why the console does not draw, once started: no terminal, a terminal type that cannot show a
// screen, or the setting VANDARA_CONSOLE=headless. Empty while it draws, and when the program
// started it headless (a caller on standard input and output).
const std::string& localConsoleProblem();

// Foreground: brings the terminal in step with the text screen (cheap when nothing changed) and
// redraws after a resize.
void presentScreen();

// The foreground waits (for a key or an event) between the two calls, which may nest, and brings
// the terminal in step itself before it sleeps. Outside its waits, while it is busy, the console
// shows the screen as it changes on its own, at most every kBusyPaceMs.
void foregroundWaitBegins();
void foregroundWaitEnds();
inline constexpr int kBusyPaceMs = 50;

// Restores the terminal; console output held meanwhile is written out afterwards.
void stopLocalConsole();

}  // namespace vandara::platform
