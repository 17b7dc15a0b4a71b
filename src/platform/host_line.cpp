// Buffers between the UART and the descriptors. Reads happen only after poll(2) said there is
// input, and writes only as much as the descriptor takes without blocking: inherited descriptors
// share their file status with the BBS, so they are never switched to non-blocking mode.
#include "platform/host_line.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/interrupt_thread.h"
#include "platform/signals.h"

namespace vandara::platform {

namespace {
constexpr size_t kOutputCapacity = 4096;  // the transmitter reads busy beyond this
constexpr size_t kInputCapacity = 4096;   // beyond this the caller's bytes wait in the kernel
constexpr size_t kWriteChunk = 256;       // what a terminal or pipe surely takes after POLLOUT

}  // namespace

bool isSocketDescriptor(int fd) {
    struct stat st{};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

HostLine::HostLine(std::string name, int inFd, int outFd, const LineOptions& options)
    : inFd_(inFd),
      outFd_(outFd),
      name_(std::move(name)),
      inSocket_(isSocketDescriptor(inFd)),
      outSocket_(isSocketDescriptor(outFd)) {
    if (options.telnet) {
        telnet_.emplace();
        if (!options.negotiated) queueOutput(TelnetFilter::openingNegotiation());
    }
}

HostLine::~HostLine() = default;

void HostLine::addPollFds(std::vector<pollfd>& fds) {
    std::lock_guard guard(lock_);
    const bool live = !dead_.load();
    const bool wantInput = live && input_.size() < kInputCapacity;
    fds.push_back({wantInput ? inFd_ : -1, POLLIN, 0});
    fds.push_back({live && !output_.empty() ? outFd_ : -1, POLLOUT, 0});
}

void HostLine::takePollResults(const pollfd* results) {
    if (results[0].fd >= 0 && results[0].revents) {
        if (results[0].revents & POLLIN)
            readInput();
        else if (results[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            hangUp();
    }
    if (results[1].fd >= 0 && results[1].revents) {
        std::lock_guard guard(lock_);
        flushLocked();
    }
}

void HostLine::readInput() {
    uint8_t buffer[1024];
    ssize_t n;
    do {
        n = inSocket_ ? recv(inFd_, buffer, sizeof buffer, MSG_DONTWAIT) : read(inFd_, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        hangUp();  // end of file, EIO after a hang-up, a reset connection
        return;
    }
    if (n < 0) return;
    std::lock_guard guard(lock_);
    if (!telnet_) {
        input_.insert(input_.end(), buffer, buffer + n);
        return;
    }
    std::vector<uint8_t> data;
    std::vector<uint8_t> replies;
    telnet_->receive(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), data, replies);
    input_.insert(input_.end(), data.begin(), data.end());
    if (!replies.empty()) {
        output_.insert(output_.end(), replies.begin(), replies.end());
        flushLocked();
    }
}

std::optional<uint8_t> HostLine::takeByte() {
    std::lock_guard guard(lock_);
    if (input_.empty()) return std::nullopt;
    const uint8_t byte = input_.front();
    input_.pop_front();
    if (input_.size() == kInputCapacity - 1) wakeInterruptThread();  // it may read again
    return byte;
}

bool HostLine::hasInput() {
    std::lock_guard guard(lock_);
    return !input_.empty();
}

bool HostLine::connected() {
    if (!dead_.load() && terminationSignal() == SIGHUP) hangUp();
    return !dead_.load();
}

bool HostLine::canTransmit() {
    if (!connected()) return true;
    std::lock_guard guard(lock_);
    return output_.size() < kOutputCapacity;
}

void HostLine::transmit(uint8_t byte) {
    if (!connected()) return;
    bool wasEmpty;
    {
        std::lock_guard guard(lock_);
        wasEmpty = output_.empty();
        if (telnet_)
            TelnetFilter::escape(byte, output_);
        else
            output_.push_back(byte);
        if (output_.size() >= kWriteChunk) flushLocked();
    }
    if (wasEmpty) wakeInterruptThread();
}

void HostLine::queueOutput(std::span<const uint8_t> bytes) {
    std::lock_guard guard(lock_);
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void HostLine::waitForRoom(int maxMs) {
    {
        std::lock_guard guard(lock_);
        flushLocked();
        if (dead_.load() || output_.size() < kOutputCapacity) return;
    }
    // The caller is not taking bytes. A program asked to end stops waiting for it.
    if (terminationRequested()) {
        hangUp();
        return;
    }
    pollfd pfd{outFd_, POLLOUT, 0};
    if (poll(&pfd, 1, maxMs) > 0) {
        std::lock_guard guard(lock_);
        flushLocked();
    }
}

bool HostLine::outputPending() {
    std::lock_guard guard(lock_);
    return !dead_.load() && !output_.empty();
}

void HostLine::drain(int maxMs) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(maxMs);
    while (outputPending()) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        if (left <= 0) return;
        pollfd pfd{outFd_, POLLOUT, 0};
        poll(&pfd, 1, static_cast<int>(std::min<long>(left, 50)));
        std::lock_guard guard(lock_);
        flushLocked();
    }
}

ssize_t HostLine::writeSome(const uint8_t* bytes, size_t count) {
    if (outSocket_) return send(outFd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    pollfd pfd{outFd_, POLLOUT, 0};
    const int ready = poll(&pfd, 1, 0);
    if (ready == 0) errno = EAGAIN;
    if (ready <= 0) return -1;
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        errno = EIO;
        return -1;
    }
    return write(outFd_, bytes, std::min(count, kWriteChunk));
}

void HostLine::flushLocked() {
    while (!output_.empty() && !dead_.load()) {
        const ssize_t n = writeSome(output_.data(), output_.size());
        if (n > 0) {
            output_.erase(output_.begin(), output_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        dead_.store(true);  // EPIPE, EIO, a reset connection: the caller is gone
        output_.clear();
    }
}

void HostLine::hangUp() {
    std::lock_guard guard(lock_);
    dead_.store(true);
    output_.clear();
}

uint8_t HostLine::modemLines() { return connected() ? liveModemLines() : modem::kCts; }

void HostLine::setBreak(bool on) {
    if (!telnet_ || !on) return;
    const uint8_t brk[] = {telnet::kIac, telnet::kBreak};
    queueOutput(brk);
    wakeInterruptThread();
}

}  // namespace vandara::platform
