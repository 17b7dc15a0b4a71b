// The local console's key reader: a thread that stands for the PC's keyboard interrupt. It reads
// the terminal's bytes, decodes them and appends the keystrokes to the keyboard queue; Ctrl-C is
// Ctrl-Break.
#pragma once

#include <thread>

#include "platform/key_table.h"

namespace vandara::platform {

class ConsoleInput {
public:
    // Starts reading; the terminal's keys are read by the table given.
    explicit ConsoleInput(int terminalFd, const KeyTable& table = standardKeyTable());
    ~ConsoleInput();  // stops and waits for the thread
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

private:
    void run();

    int terminalFd_;
    const KeyTable& table_;
    int stopFd_;
    std::thread thread_;
};

}  // namespace vandara::platform
