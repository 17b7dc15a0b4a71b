// Bytes from the terminal, through the decoder, into the keyboard queue.
#include "platform/console_input.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/key_decoder.h"
#include "platform/keyboard_queue.h"
#include "platform/signals.h"

namespace vandara::platform {

ConsoleInput::ConsoleInput(int terminalFd, const KeyTable& table)
    : terminalFd_(terminalFd), table_(table), stopFd_(eventfd(0, EFD_CLOEXEC)), thread_([this] { run(); }) {}

ConsoleInput::~ConsoleInput() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stopFd_, &one, sizeof one);
    thread_.join();
    close(stopFd_);
}

void ConsoleInput::run() {
    // Signals are the foreground's: it acts on them at its next poll.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    KeyDecoder decoder(kConsoleKeys, table_);
    const KeyDecoder::Sink put = [](const DecodedKey& key) {
        switch (key.kind) {
            // A full queue loses the key, as on the PC.
            case DecodedKey::Kind::Keystroke: keyboardQueue().push(key.keystroke); break;
            case DecodedKey::Kind::CtrlBreak: requestCtrlBreak(); break;
            case DecodedKey::Kind::Redraw: break;  // the console draws every change anyway
        }
    };
    using Clock = KeyDecoder::Clock;
    for (;;) {
        int timeoutMs = -1;
        if (auto due = decoder.deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{terminalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            char bytes[256];
            const ssize_t n = read(terminalFd_, bytes, sizeof bytes);
            if (n > 0) {
                decoder.feed({bytes, static_cast<size_t>(n)}, Clock::now(), put);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) return;  // the terminal is gone
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return;
        }
        decoder.tick(Clock::now(), put);
    }
}

}  // namespace vandara::platform
