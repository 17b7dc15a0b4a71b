// The kinds of host line and the setting that chooses one. Terminals (serial devices, ptys, an
// inherited terminal) are put in raw mode and take the UART's line settings and modem lines;
// other descriptors only carry bytes.
#include "platform/host_line_open.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/console_output.h"
#include "platform/host_line_speed.h"
#include "platform/signals.h"

namespace vandara::platform {

namespace {

std::string describeErrno(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Closes the descriptors it owns when the line goes.
class DescriptorLine : public HostLine {
public:
    DescriptorLine(std::string name, int inFd, int outFd, bool owned, const LineOptions& options)
        : HostLine(std::move(name), inFd, outFd, options), owned_(owned) {}
    ~DescriptorLine() override {
        if (!owned_) return;
        close(inFd_);
        if (outFd_ != inFd_) close(outFd_);
    }

private:
    bool owned_;
};

struct SpeedCode {
    unsigned bitsPerSecond;
    speed_t code;
};
constexpr std::array<SpeedCode, 17> kSpeeds = {{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

// A terminal in raw mode. Carrier and the other modem lines come from the device; a pseudo-
// terminal has none, and then counts as connected until it hangs up.
class TerminalLine : public DescriptorLine {
public:
    TerminalLine(std::string name, int inFd, int outFd, bool owned, bool restoreOnClose, const LineOptions& options)
        : DescriptorLine(std::move(name), inFd, outFd, owned, options), restore_(restoreOnClose) {
        haveOriginal_ = tcgetattr(inFd_, &original_) == 0;
        termios raw = original_;
        cfmakeraw(&raw);
        // The door watches carrier itself, and leaving must not hang up the caller.
        raw.c_cflag |= CLOCAL | CREAD;
        raw.c_cflag &= ~(HUPCL | CRTSCTS);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (haveOriginal_) tcsetattr(inFd_, TCSANOW, &raw);
    }
    ~TerminalLine() override {
        if (restore_ && haveOriginal_) tcsetattr(inFd_, TCSANOW, &original_);
    }

    void configure(const LineSettings& settings) override {
        termios t{};
        if (tcgetattr(inFd_, &t) != 0) return;
        static constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
        t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
        t.c_cflag |= kSizes[std::clamp(settings.dataBits, 5, 8) - 5];
        if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
        switch (settings.parity) {
            case 'E': t.c_cflag |= PARENB; break;
            case 'O': t.c_cflag |= PARENB | PARODD; break;
            case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
            case 'S': t.c_cflag |= PARENB | CMSPAR; break;
            default: break;
        }
        bool exact = settings.bitsPerSecond == 0;
        for (const SpeedCode& s : kSpeeds) {
            if (s.bitsPerSecond != settings.bitsPerSecond) continue;
            cfsetispeed(&t, s.code);
            cfsetospeed(&t, s.code);
            exact = true;
        }
        tcsetattr(inFd_, TCSANOW, &t);
        if (!exact) setExactLineSpeed(inFd_, settings.bitsPerSecond);
    }

    void setModemControl(bool dtr, bool rts) override {
        int raise = 0, drop = 0;
        (dtr ? raise : drop) |= TIOCM_DTR;
        (rts ? raise : drop) |= TIOCM_RTS;
        if (raise) ioctl(inFd_, TIOCMBIS, &raise);
        if (drop) ioctl(inFd_, TIOCMBIC, &drop);
    }

    void setBreak(bool on) override {
        if (ioctl(inFd_, on ? TIOCSBRK : TIOCCBRK) != 0) HostLine::setBreak(on);
    }

protected:
    uint8_t liveModemLines() override {
        int bits = 0;
        if (ioctl(inFd_, TIOCMGET, &bits) != 0) return HostLine::liveModemLines();
        uint8_t lines = 0;
        if (bits & TIOCM_CD) lines |= modem::kCarrier;
        if (bits & TIOCM_RI) lines |= modem::kRing;
        if (bits & TIOCM_DSR) lines |= modem::kDsr;
        if (bits & TIOCM_CTS) lines |= modem::kCts;
        return lines;
    }

private:
    termios original_{};
    bool haveOriginal_ = false;
    bool restore_;
};

// A pseudo-terminal of our own: the door holds the master, the caller's terminal program opens
// the side linked at the path. Its carrier drops once that side, having been opened, is closed.
class PtyLine : public TerminalLine {
public:
    PtyLine(std::string name, int master, std::string link, const LineOptions& options)
        : TerminalLine(std::move(name), master, master, true, false, options), link_(std::move(link)) {
        // Opened and closed once, the caller's side makes the master report a hang-up until a
        // caller opens it: that is how the line sees them come.
        const int side = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (side >= 0) {
            close(side);
            awaitCaller();
        }
    }
    ~PtyLine() override {
        char target[PATH_MAX];
        const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<size_t>(n)) == ptsname(inFd_)) unlink(link_.c_str());
    }

private:
    std::string link_;
};

std::unique_ptr<HostLine> openPty(std::string_view link, const LineOptions& options, std::string& error) {
    const std::string path(link);
    if (path.empty()) {
        error = "pty: needs the path at which to link the caller's side";
        return nullptr;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = describeErrno("cannot create a pseudo-terminal");
        if (master >= 0) close(master);
        return nullptr;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = path + " exists and is not a link";
            close(master);
            return nullptr;
        }
        unlink(path.c_str());  // left by an earlier run
    }
    if (symlink(ptsname(master), path.c_str()) != 0) {
        error = describeErrno("cannot link " + path);
        close(master);
        return nullptr;
    }
    return std::make_unique<PtyLine>("pty:" + path, master, path, options);
}

std::unique_ptr<HostLine> openDescriptor(std::string_view number, const LineOptions& options, std::string& error) {
    int fd = -1;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (ec != std::errc{} || end != number.data() + number.size() || fd < 0) {
        error = "fd: needs a descriptor number, not \"" + std::string(number) + "\"";
        return nullptr;
    }
    if (fcntl(fd, F_GETFD) < 0) {
        error = describeErrno("descriptor " + std::to_string(fd));
        return nullptr;
    }
    const std::string name = "fd:" + std::to_string(fd);
    if (isatty(fd)) return std::make_unique<TerminalLine>(name, fd, fd, true, true, options);
    return std::make_unique<DescriptorLine>(name, fd, fd, true, options);
}

std::unique_ptr<HostLine> openStdio(const LineOptions& options) {
    setStdoutIsCallerLine(true);
    if (isatty(STDIN_FILENO))
        return std::make_unique<TerminalLine>("stdio", STDIN_FILENO, STDOUT_FILENO, false, true, options);
    return std::make_unique<DescriptorLine>("stdio", STDIN_FILENO, STDOUT_FILENO, false, options);
}

std::unique_ptr<HostLine> openDevice(const std::string& path, const LineOptions& options, std::string& error) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = describeErrno("cannot open " + path);
        return nullptr;
    }
    if (isatty(fd)) return std::make_unique<TerminalLine>(path, fd, fd, true, false, options);
    return std::make_unique<DescriptorLine>(path, fd, fd, true, options);
}

// Waits for a connection under way, a slice at a time, so that a request to end the program is
// honoured at once.
constexpr int kConnectTimeoutMs = 15000;
constexpr int kConnectSliceMs = 100;

bool finishConnect(int fd, std::string& reason) {
    for (int waited = 0; waited < kConnectTimeoutMs; waited += kConnectSliceMs) {
        if (terminationRequested()) {
            reason = "the program was asked to end";
            return false;
        }
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = poll(&pfd, 1, kConnectSliceMs);
        if (ready < 0 && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
        if (ready <= 0) continue;
        int result = 0;
        socklen_t length = sizeof result;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
        if (result == 0) return true;
        reason = std::strerror(result);
        return false;
    }
    reason = "no answer";
    return false;
}

std::unique_ptr<HostLine> openConnection(std::string_view target, const LineOptions& options, std::string& error) {
    const size_t colon = target.rfind(':');
    std::string host(target.substr(0, colon == std::string_view::npos ? 0 : colon));
    const std::string port(colon == std::string_view::npos ? "" : target.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string name = "connect:" + std::string(target);
    if (host.empty() || port.empty()) {
        error = "connect: needs HOST:PORT, not \"" + std::string(target) + "\"";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int failure = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failure != 0) {
        error = std::string("cannot connect: ") + gai_strerror(failure);
        return nullptr;
    }
    std::string reason = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS)
            connected = finishConnect(fd, reason);
        else if (!connected)
            reason = std::strerror(errno);
        if (connected) {
            freeaddrinfo(found);
            return std::make_unique<DescriptorLine>(name, fd, fd, true, options);
        }
        close(fd);
        if (terminationRequested()) break;
    }
    freeaddrinfo(found);
    error = "cannot connect: " + reason;
    return nullptr;
}

struct KindPrefix {
    std::string_view prefix;
    LineSetting::Kind kind;
};
constexpr std::array<KindPrefix, 3> kPrefixes = {{
    {"fd:", LineSetting::Kind::Descriptor},
    {"pty:", LineSetting::Kind::Pty},
    {"connect:", LineSetting::Kind::Connect},
}};

}  // namespace

std::optional<LineSetting> parseLineSetting(std::string_view setting, std::string& error) {
    LineSetting parsed;
    const size_t comma = setting.find(',');
    std::string_view kind = setting.substr(0, comma);
    for (std::string_view rest = comma == std::string_view::npos ? "" : setting.substr(comma); !rest.empty();) {
        rest.remove_prefix(1);
        const std::string_view option = rest.substr(0, rest.find(','));
        rest.remove_prefix(option.size());
        if (option == "telnet") {
            parsed.options.telnet = true;
        } else if (option == "negotiated") {
            parsed.options.negotiated = true;
        } else if (option == "utf8") {
            parsed.options.charset = Charset::Utf8;
        } else if (option == "cp437") {
            parsed.options.charset = Charset::Cp437;
        } else {
            error = "unknown line option \"" + std::string(option) + "\"";
            return std::nullopt;
        }
    }
    if (parsed.options.negotiated && !parsed.options.telnet) {
        error = "negotiated is an option of telnet lines";
        return std::nullopt;
    }
    if (kind.empty()) {
        error = "no line is named";
        return std::nullopt;
    }
    if (kind == "none") return parsed;
    if (kind == "stdio") {
        parsed.kind = LineSetting::Kind::Stdio;
        return parsed;
    }
    parsed.kind = LineSetting::Kind::Device;
    parsed.target = std::string(kind);
    for (const KindPrefix& p : kPrefixes) {
        if (!kind.starts_with(p.prefix)) continue;
        parsed.kind = p.kind;
        parsed.target = std::string(kind.substr(p.prefix.size()));
    }
    return parsed;
}

std::unique_ptr<HostLine> openHostLine(std::string_view setting, std::string& error) {
    const std::optional<LineSetting> line = parseLineSetting(setting, error);
    if (!line) return nullptr;
    switch (line->kind) {
        case LineSetting::Kind::None: return nullptr;
        case LineSetting::Kind::Stdio: return openStdio(line->options);
        case LineSetting::Kind::Descriptor: return openDescriptor(line->target, line->options, error);
        case LineSetting::Kind::Pty: return openPty(line->target, line->options, error);
        case LineSetting::Kind::Connect: return openConnection(line->target, line->options, error);
        case LineSetting::Kind::Device: return openDevice(line->target, line->options, error);
    }
    return nullptr;
}

}  // namespace vandara::platform
