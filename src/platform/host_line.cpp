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
#include <cstring>

#include "platform/event_log.h"
#include "platform/log_line.h"
#include "platform/signals.h"
#include "platform/wake.h"

namespace vandara::platform {

namespace {
constexpr size_t kOutputCapacity = 4096;  // the transmitter reads busy beyond this
// Caller input waiting for the UART beyond this is a flood (a paste longer than the item's whole
// text, a file sent by mistake), which would hold every key after it for as long as the line takes
// to carry it: it is thrown away, and the line reads on, so that it meets a hang-up behind it at
// once.
constexpr size_t kInputCapacity = size_t{8} * 1024;
// What one look at the descriptor reads at most, so that a burst is seen whole.
constexpr size_t kReadAtOnce = size_t{64} * 1024;
constexpr size_t kWriteChunk = 256;  // what a terminal or pipe surely takes after POLLOUT
// A caller who takes nothing for this long has gone without hanging up (or stopped reading), and
// must not hold the node: every send would wait for them.
constexpr auto kStallLimit = std::chrono::seconds(60);
// How often a line that waits for its caller looks whether they came.
constexpr int kAwaitingLookMs = 100;

constexpr std::string_view kClosed = "line closed";
constexpr std::string_view kStalled = "stalled: the caller took no byte for 60 seconds";
constexpr std::string_view kEnding = "the program is ending";

// A read or write that failed: the line is closed. EIO is how a terminal tells its hang-up, EPIPE
// and ECONNRESET how a connection does; any other error is told with it.
std::string closedBecause(int error) {
    if (error == EIO || error == EPIPE || error == ECONNRESET) return std::string(kClosed);
    return std::string(kClosed) + " (" + std::strerror(error) + ")";
}

}  // namespace

bool isSocketDescriptor(int fd) {
    struct stat st {};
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
    if (options.charset) charset_.force(*options.charset);
}

HostLine::~HostLine() = default;

// The input side is read even while the caller's bytes wait unread, so that a caller who closes
// the connection behind them is noticed at once, not after their input has gone through.
void HostLine::addPollFds(std::vector<pollfd>& fds) {
    std::lock_guard guard(lock_);
    const bool live = !dead_.load() && !awaiting_.load();
    fds.push_back({live ? inFd_ : -1, POLLIN | POLLRDHUP, 0});
    fds.push_back({live && !output_.empty() ? outFd_ : -1, POLLOUT, 0});
}

void HostLine::takePollResults(const pollfd* results) {
    if (results[0].fd >= 0 && results[0].revents) {
        if (results[0].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))
            hangUp(kClosed);
        else if (results[0].revents & POLLIN)
            readInput();
    }
    if (results[1].fd >= 0 && results[1].revents) {
        std::lock_guard guard(lock_);
        flushLocked();
    }
}

// Reads on while the descriptor has more (it is never switched to non-blocking mode, so a look
// comes before each further read).
void HostLine::readInput() {
    bool flooded = false;
    for (size_t total = 0; total < kReadAtOnce;) {
        uint8_t buffer[4096];
        ssize_t n;
        do {
            n = inSocket_ ? recv(inFd_, buffer, sizeof buffer, MSG_DONTWAIT) : read(inFd_, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // End of file, EIO after a hang-up, a reset connection.
            hangUp(n == 0 ? std::string(kClosed) : closedBecause(errno));
            return;
        }
        if (n < 0) break;
        total += static_cast<size_t>(n);
        {
            std::lock_guard guard(lock_);
            std::vector<uint8_t> data;
            if (telnet_) {
                std::vector<uint8_t> replies;
                telnet_->receive(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), data, replies);
                output_.insert(output_.end(), replies.begin(), replies.end());
            } else {
                data.assign(buffer, buffer + n);
            }
            flooded = takeCallerBytes(data) || flooded;
        }
        pollfd more{inFd_, POLLIN, 0};
        if (poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) break;
    }
    if (flooded)
        logEvent("caller input flooded: the caller's line " + quotedPath(name()) + " sent more than " +
                 std::to_string(kInputCapacity) + " bytes at once, thrown away");
}

// The caller's data, out of the telnet layer: Enter folded, the probe's answers taken out, typed
// UTF-8 characters dropped. True when a flood began.
bool HostLine::takeCallerBytes(std::vector<uint8_t>& data) {
    foldLineEnds(data);
    const bool probing = charset_.probing();
    std::vector<uint8_t> keys;
    std::string send;
    const auto now = Clock::now();
    charset_.receive(data, now, keys, send);
    const bool flooded = queueInputLocked(keys, now);
    output_.insert(output_.end(), send.begin(), send.end());
    if (!output_.empty()) flushLocked();
    if (probing && !charset_.probing()) wakeForeground();  // the sign-on waits for the answer
    return flooded;
}

// A flood goes whole: what waited when it came, and what follows it until the caller pauses, so
// that no piece of it comes after a gap and the caller's next key acts at once. True when a flood
// began.
bool HostLine::queueInputLocked(const std::vector<uint8_t>& keys, Clock::time_point now) {
    if (keys.empty()) return false;
    const bool floodGoesOn = flooding_ && now - lastInput_ < kFloodPause;
    lastInput_ = now;
    if (floodGoesOn) return false;
    flooding_ = input_.size() + keys.size() > kInputCapacity;
    if (flooding_) {
        input_.clear();
        return true;
    }
    input_.insert(input_.end(), keys.begin(), keys.end());
    return false;
}

// Enter as CR LF or CR NUL, as many terminal programs send it, is one CR on every line.
void HostLine::foldLineEnds(std::vector<uint8_t>& data) {
    size_t kept = 0;
    for (const uint8_t byte : data) {
        const bool dropped = afterCr_ && (byte == '\n' || byte == '\0');
        afterCr_ = byte == '\r';
        if (!dropped) data[kept++] = byte;
    }
    data.resize(kept);
}

int HostLine::recheckMs() {
    std::lock_guard guard(lock_);
    if (dead_.load()) return -1;
    if (awaiting_.load()) return kAwaitingLookMs;
    std::optional<Clock::time_point> due = charset_.deadline();
    if (stalled_ && (!due || *stalled_ + kStallLimit < *due)) due = *stalled_ + kStallLimit;
    if (!due) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

void HostLine::recheck() {
    if (awaiting_.load()) {
        // A pty master reports a hang-up for as long as nobody holds its other side open.
        pollfd pfd{inFd_, POLLIN, 0};
        if (poll(&pfd, 1, 0) >= 0 && !(pfd.revents & POLLHUP)) {
            awaiting_.store(false);
            wakeForeground();
        }
        return;
    }
    bool stalled;
    {
        std::lock_guard guard(lock_);
        if (dead_.load()) return;
        const auto now = Clock::now();
        const bool probing = charset_.probing();
        std::vector<uint8_t> keys;
        std::string send;
        charset_.expire(now, keys, send);
        queueInputLocked(keys, now);
        output_.insert(output_.end(), send.begin(), send.end());
        if (!send.empty()) flushLocked();
        if (probing && !charset_.probing()) wakeForeground();  // no answer came: the sign-on goes on
        stalled = stalledLocked(now);
    }
    if (stalled) hangUpStalled();
}

void HostLine::forceCharset(Charset charset) {
    std::lock_guard guard(lock_);
    charset_.force(charset);
}

bool HostLine::startCharsetProbe() {
    if (!connected()) return false;
    {
        std::lock_guard guard(lock_);
        const std::string ask = charset_.startProbe(Clock::now());
        if (ask.empty()) return false;
        output_.insert(output_.end(), ask.begin(), ask.end());
        flushLocked();
    }
    wakeInterrupts();
    return true;
}

bool HostLine::charsetProbeRunning() {
    std::lock_guard guard(lock_);
    return !dead_.load() && charset_.probing();
}

Charset HostLine::charset() {
    std::lock_guard guard(lock_);
    return charset_.charset();
}

std::optional<uint8_t> HostLine::takeByte() {
    std::lock_guard guard(lock_);
    if (input_.empty()) return std::nullopt;
    const uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

bool HostLine::hasInput() {
    std::lock_guard guard(lock_);
    return !input_.empty();
}

void HostLine::discardInput() {
    std::lock_guard guard(lock_);
    input_.clear();
}

bool HostLine::connected() {
    if (!dead_.load() && terminationSignal() == SIGHUP) hangUp(kHangUpSignal);
    return !dead_.load();
}

std::string HostLine::hangUpCause() {
    std::lock_guard guard(lock_);
    return dead_.load() ? hangUpCause_ : std::string();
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
        std::vector<uint8_t> encoded;
        charset_.encode(byte, encoded);
        for (const uint8_t b : encoded) {
            if (telnet_)
                TelnetFilter::escape(b, output_);
            else
                output_.push_back(b);
        }
        if (output_.size() >= kWriteChunk) flushLocked();
    }
    if (wasEmpty) wakeInterrupts();
}

void HostLine::queueOutput(std::span<const uint8_t> bytes) {
    std::lock_guard guard(lock_);
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void HostLine::waitForRoom(int maxMs) {
    bool stalled;
    {
        std::lock_guard guard(lock_);
        flushLocked();
        if (dead_.load() || output_.size() < kOutputCapacity) return;
        stalled = stalledLocked(Clock::now());
    }
    // The caller is not taking bytes. A program asked to end stops waiting for it, and so does
    // one whose caller has taken nothing for too long.
    if (stalled) {
        hangUpStalled();
        return;
    }
    if (terminationRequested()) {
        hangUp(kEnding);
        return;
    }
    pollfd pfd{awaiting_.load() ? -1 : outFd_, POLLOUT, 0};
    if (poll(&pfd, 1, maxMs) > 0) {
        std::lock_guard guard(lock_);
        flushLocked();
    }
}

bool HostLine::outputPending() {
    std::lock_guard guard(lock_);
    return !dead_.load() && !awaiting_.load() && !output_.empty();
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
    if (awaiting_.load()) return;  // kept for the caller who is to come
    while (!output_.empty() && !dead_.load()) {
        const ssize_t n = writeSome(output_.data(), output_.size());
        if (n > 0) {
            output_.erase(output_.begin(), output_.begin() + n);
            stalled_.reset();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!stalled_) stalled_ = Clock::now();
            return;
        }
        dropCarrierLocked(closedBecause(errno));  // EPIPE, EIO, a reset connection: the caller is gone
    }
    stalled_.reset();
}

bool HostLine::stalledLocked(Clock::time_point now) const { return stalled_ && now - *stalled_ >= kStallLimit; }

void HostLine::hangUpStalled() { hangUp(kStalled); }

void HostLine::hangUp(std::string_view cause) {
    std::lock_guard guard(lock_);
    dropCarrierLocked(cause);
}

void HostLine::dropCarrierLocked(std::string_view cause) {
    if (!dead_.exchange(true)) hangUpCause_ = cause;
    awaiting_.store(false);
    output_.clear();
    input_.clear();
    stalled_.reset();
}

uint8_t HostLine::modemLines() {
    if (!connected()) return modem::kCts;
    return awaiting_.load() ? modem::kDsr | modem::kCts : liveModemLines();
}

void HostLine::setBreak(bool on) {
    if (!telnet_ || !on) return;
    const uint8_t brk[] = {telnet::kIac, telnet::kBreak};
    queueOutput(brk);
    wakeInterrupts();
}

}  // namespace vandara::platform
