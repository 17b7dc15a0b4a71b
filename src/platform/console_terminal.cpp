// Opening the terminal and putting its modes back, also from a signal handler.
#include "platform/console_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace vandara::platform {

namespace {
// What the signal handler needs, fixed while a terminal is open.
std::atomic<int> signalFd{-1};
termios signalModes{};

// Keypad and cursor keys to normal, attributes off, cursor shown, back from the alternate screen.
constexpr char kReset[] = "\x1b[?1l\x1b>\x1b[0m\x1b[?25h\x1b[?1049l";
}  // namespace

std::unique_ptr<ConsoleTerminal> ConsoleTerminal::open() {
    const int out = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out < 0) return nullptr;
    termios modes{};
    if (!isatty(out) || tcgetattr(out, &modes) != 0) {
        ::close(out);
        return nullptr;
    }
    const int in = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        ::close(out);
        return nullptr;
    }
    return std::unique_ptr<ConsoleTerminal>(new ConsoleTerminal(out, in, modes));
}

ConsoleTerminal::ConsoleTerminal(int outputFd, int inputFd, const termios& saved)
    : outputFd_(outputFd), inputFd_(inputFd), saved_(saved) {
    signalModes = saved;
    signalFd.store(outputFd);
}

ConsoleTerminal::~ConsoleTerminal() {
    signalFd.store(-1);
    tcsetattr(outputFd_, TCSADRAIN, &saved_);
    ::close(inputFd_);
    ::close(outputFd_);
}

void ConsoleTerminal::restoreFromSignal() {
    const int fd = signalFd.load();
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, kReset, sizeof kReset - 1);
    tcsetattr(fd, TCSANOW, &signalModes);
}

}  // namespace vandara::platform
