// fork and execve of the door. Everything the child needs is made before the fork: the test
// process may have threads, so the child makes only async-signal-safe calls until it execs.
#include "support/door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vandara::test {

namespace {
using Clock = std::chrono::steady_clock;

// Without back-colour erase ncurses writes every blank as a character in its colours, so the
// console's libvterm screen holds the colour of every cell.
constexpr const char* kConsoleTerminalType = "screen-256color";

std::vector<std::string> childEnvironment(const DoorOptions& options, const std::string& callerLine) {
    std::vector<std::pair<std::string, std::string>> settings = {{"TERM", kConsoleTerminalType}};
    if (options.callerLine == CallerLine::ComSetting) settings.emplace_back(options.comPort, callerLine);
    // Later settings replace earlier ones of the same name.
    for (const auto& given : options.environment) {
        auto same = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == given.first; });
        if (same != settings.end())
            same->second = given.second;
        else
            settings.push_back(given);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = name == "VANDARA_CONSOLE" || name.starts_with("VANDARA_COM") || name == "VANDARA_LOG";
        for (const auto& [n, v] : settings) replaced = replaced || name == n;
        for (const std::string& n : options.unset) replaced = replaced || name == n;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : settings)
        if (std::find(options.unset.begin(), options.unset.end(), name) == options.unset.end())
            env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A listening TCP socket on 127.0.0.1 at a port of the system's choice.
int listenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return fd;
}

// The next connection to the listener, or -1 after the time-out.
int acceptWithin(int listener, int timeoutMs) {
    pollfd pfd{listener, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Both ends of a TCP connection on 127.0.0.1: the first is the caller's, the second the door's.
std::pair<int, int> loopbackConnection() {
    int port = 0;
    const int listener = listenOnLoopback(port);
    const int ours = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(ours, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect on 127.0.0.1");
    const int theirs = acceptWithin(listener, 5000);
    close(listener);
    return {ours, theirs};
}

std::string withPort(std::string argument, int port) {
    const size_t at = argument.find("{port}");
    if (at != std::string::npos) argument.replace(at, 6, std::to_string(port));
    return argument;
}

// Closes the pipe at its end, so that poll does not keep reporting it.
void readAll(int& fd, std::string& sink) {
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) return;
        if (n == 0) {
            close(fd);
            fd = -1;
            return;
        }
        sink.append(buffer, static_cast<size_t>(n));
    }
}
}  // namespace

DoorProcess::DoorProcess(const std::filesystem::path& dir, const DoorOptions& options)
    : console_(25, PtyTerminal::Glyphs::Utf8, false) {
    int doorEnd = -1;   // the door's end of a socket line
    int listener = -1;  // where the door connects back
    int port = 0;
    switch (options.callerLine) {
        case CallerLine::ComSetting:
        case CallerLine::Stdio:
            caller_ = std::make_unique<PtyTerminal>(
                options.callerRows, options.callerUtf8 ? PtyTerminal::Glyphs::Utf8 : PtyTerminal::Glyphs::Cp437, true,
                options.callerAutowrap, options.callerAnswers);
            break;
        case CallerLine::Socket: {
            const auto [ours, theirs] = loopbackConnection();
            doorEnd = theirs;
            caller_ = std::make_unique<PtyTerminal>(ours, options.callerRows, options.telnetCaller, options.callerAnswers);
            break;
        }
        case CallerLine::ConnectBack: listener = listenOnLoopback(port); break;
    }
    const bool onStdio = options.callerLine == CallerLine::Stdio;
    std::vector<std::string> env = childEnvironment(options, caller_ ? caller_->slavePath() + options.lineOptions : "");
    const std::string program = options.program.empty() ? VANDARA_BINARY : options.program;
    std::vector<std::string> args{program};
    for (const std::string& a : options.arguments) args.push_back(withPort(a, port));
    std::vector<char*> envp = pointers(env), argv = pointers(args);
    const std::string directory = dir.string();
    const std::string terminal = onStdio ? caller_->slavePath() : console_.slavePath();
    const int socketFd = options.socketFd;

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        // The first terminal a session leader opens becomes its controlling terminal.
        const int tty = open(terminal.c_str(), O_RDWR | O_CLOEXEC);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
        dup2(onStdio ? tty : null, STDIN_FILENO);
        dup2(onStdio ? tty : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (doorEnd >= 0) dup2(doorEnd, socketFd);  // dup2 leaves close-on-exec off
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(null);
    close(out[1]);
    close(err[1]);
    if (doorEnd >= 0) close(doorEnd);
    outFd_ = out[0];
    errFd_ = err[0];
    for (int fd : {outFd_, errFd_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (listener >= 0) {
        caller_ = std::make_unique<PtyTerminal>(acceptWithin(listener, 15000), options.callerRows, options.telnetCaller,
                                                options.callerAnswers);
        close(listener);
    }
}

DoorProcess::~DoorProcess() {
    if (running()) {
        kill(pid_, SIGKILL);
        reap(0);
    }
    for (int fd : {outFd_, errFd_})
        if (fd >= 0) close(fd);
}

bool DoorProcess::pump(int maxMs) {
    pollfd fds[4] = {
        {caller_->masterFd(), POLLIN, 0}, {console_.masterFd(), POLLIN, 0}, {outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    poll(fds, 4, maxMs);
    const bool callerGot = caller_->readAvailable();
    const bool consoleGot = console_.readAvailable();
    readAll(outFd_, out_);
    readAll(errFd_, err_);
    reap(WNOHANG);
    if (callerGot || consoleGot) lastByte_ = Clock::now();
    return callerGot || consoleGot;
}

void DoorProcess::reap(int options) {
    if (status_ || pid_ <= 0) return;
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_) return;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool DoorProcess::running() {
    reap(WNOHANG);
    return pid_ > 0 && !status_;
}

void DoorProcess::terminate() {
    if (running()) kill(pid_, SIGTERM);
}

bool DoorProcess::waitFor(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    for (;;) {
        pump(0);
        if (condition()) return true;
        const auto left = std::chrono::duration_cast<Milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pump(static_cast<int>(std::min<long>(left, 20)));
    }
}

bool DoorProcess::settle(Milliseconds quiet, Milliseconds timeout) {
    return waitForSteady([] { return true; }, quiet, timeout);
}

bool DoorProcess::waitTaken(Milliseconds timeout) {
    return waitFor([&] { return caller_->unread() == 0; }, timeout);
}

bool DoorProcess::waitForSteady(const std::function<bool()>& condition, Milliseconds quiet, Milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    pump(0);
    lastByte_ = Clock::now();
    for (;;) {
        pump(0);
        const auto now = Clock::now();
        if (now - lastByte_ >= quiet && condition()) return true;
        if (now >= until) return false;
        const auto toQuiet = std::chrono::ceil<Milliseconds>(lastByte_ + quiet - now).count();
        pump(static_cast<int>(std::clamp<long>(toQuiet, 1, 20)));
    }
}

std::optional<int> DoorProcess::waitForExit(Milliseconds timeout) {
    waitFor([&] { return status_.has_value(); }, timeout);
    pump(0);
    return status_;
}

}  // namespace vandara::test
