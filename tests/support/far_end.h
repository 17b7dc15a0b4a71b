// The caller's side of a host line in tests: the other end of a socket pair or the master of a
// pseudo-terminal, and a bounded wait for what the interrupt thread does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/interrupt_thread.h"

namespace vandara::test {

// Waits (generously: at most half a minute) until the condition holds, letting the interrupt thread settle
// between looks. The kernel may hand a pty's bytes over a moment after they were written.
template <class Condition>
bool eventually(Condition condition, int maxMs = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        platform::settleInterrupts();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class FarEnd {
public:
    // A socket pair: the line gets one end as "fd:N" (it owns that end from then on).
    static FarEnd socketPair(std::string_view suffix = {}) {
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
        return FarEnd(sv[0], "fd:" + std::to_string(sv[1]) + std::string(suffix));
    }
    // A pseudo-terminal: the line opens the terminal side by its path; the test holds the master.
    static FarEnd pty() {
        int master = -1, slave = -1;
        char name[128];
        openpty(&master, &slave, name, nullptr, nullptr);
        close(slave);
        return FarEnd(master, name);
    }

    FarEnd(FarEnd&& other) noexcept : fd_(other.fd_), setting_(std::move(other.setting_)) { other.fd_ = -1; }
    ~FarEnd() { hangUp(); }

    const std::string& setting() const { return setting_; }
    int fd() const { return fd_; }

    void send(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Reads until `count` bytes have come or the wait ends; gives what came.
    std::string receive(size_t count, int maxMs = 30000) const {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    // Whatever arrives within a short time, for checking that nothing (more) was sent.
    std::string drain(int maxMs = 100) const {
        std::string got;
        for (;;) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, maxMs) <= 0) return got;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return got;
            got.append(buffer, static_cast<size_t>(n));
        }
    }

    void hangUp() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    FarEnd(int fd, std::string setting) : fd_(fd), setting_(std::move(setting)) {}
    int fd_;
    std::string setting_;
};

}  // namespace vandara::test
