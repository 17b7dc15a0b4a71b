// The local console's key reader: a thread that stands for the PC's keyboard interrupt. It reads
// the terminal's bytes, decodes them and appends the keystrokes to the keyboard queue; Ctrl-C is
// Ctrl-Break.
#pragma once

#include <thread>

namespace vandara::platform {

class ConsoleInput {
public:
    explicit ConsoleInput(int terminalFd);  // starts reading
    ~ConsoleInput();                        // stops and waits for the thread
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

private:
    void run();

    int terminalFd_;
    int stopFd_;
    std::thread thread_;
};

}  // namespace vandara::platform
