// The controlling terminal that the local console draws on, opened apart from standard input and
// output (which may be redirected or be the caller's line), with its modes saved so that every
// way out of the program can put them back.
#pragma once

#include <termios.h>

#include <memory>

namespace vandara::platform {

class ConsoleTerminal {
public:
    // Opens the process's controlling terminal; nullptr when it has none.
    static std::unique_ptr<ConsoleTerminal> open();
    ~ConsoleTerminal();  // puts the saved modes back and closes
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    int outputFd() const { return outputFd_; }
    int inputFd() const { return inputFd_; }  // non-blocking, for the key reader alone
    const termios& savedModes() const { return saved_; }

    // Called from a fatal signal's handler: only tcsetattr and write(2) with data fixed in
    // advance. Puts the saved modes back on the open terminal and resets attributes, cursor
    // and alternate screen. Does nothing when no terminal is open.
    static void restoreFromSignal();

private:
    ConsoleTerminal(int outputFd, int inputFd, const termios& saved);
    int outputFd_;
    int inputFd_;
    termios saved_;
};

}  // namespace vandara::platform
