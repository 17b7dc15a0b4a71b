// fork and execve of the door. Everything the child needs is made before the fork: the test
// process may have threads, so the child makes only async-signal-safe calls until it execs.
#include "support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vandara::test {

namespace {
using Clock = std::chrono::steady_clock;

// Without back-colour erase ncurses writes every blank as a character in its colours, so the
// console's libvterm screen holds the colour of every cell.
constexpr const char* kConsoleTerminalType = "screen-256color";
constexpr int kHandedFd = 3;

std::vector<std::string> childEnvironment(const DoorOptions& options, const std::string& callerLine) {
    std::vector<std::pair<std::string, std::string>> settings = {{"TERM", kConsoleTerminalType},
                                                                 {options.comPort, callerLine}};
    settings.insert(settings.end(), options.environment.begin(), options.environment.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = name == "VANDARA_CONSOLE";
        for (const auto& [n, v] : settings) replaced = replaced || name == n;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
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
    : caller_(options.callerRows, options.callerUtf8 ? PtyTerminal::Glyphs::Utf8 : PtyTerminal::Glyphs::Cp437, true,
              options.callerAutowrap, options.callerAnswers),
      console_(25, PtyTerminal::Glyphs::Utf8, false) {
    std::vector<std::string> env =
        childEnvironment(options, options.callerLine.value_or(caller_.slavePath()) + options.lineOptions);
    const int handed = options.handedFd;
    std::vector<std::string> args{VANDARA_BINARY};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> envp = pointers(env), argv = pointers(args);
    const std::string directory = dir.string();
    const std::string console = console_.slavePath();

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        // The first terminal a session leader opens becomes its controlling terminal.
        const int tty = open(console.c_str(), O_RDWR | O_CLOEXEC);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (handed == kHandedFd) fcntl(handed, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
        else if (handed >= 0 && dup2(handed, kHandedFd) != kHandedFd) _exit(126);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(VANDARA_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    close(null);
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    for (int fd : {outFd_, errFd_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (pid_ < 0) throw std::runtime_error("fork failed");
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
        {caller_.masterFd(), POLLIN, 0}, {console_.masterFd(), POLLIN, 0}, {outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    poll(fds, 4, maxMs);
    const bool callerGot = caller_.readAvailable();
    const bool consoleGot = console_.readAvailable();
    readAll(outFd_, out_);
    readAll(errFd_, err_);
    reap(WNOHANG);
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
    const auto until = Clock::now() + timeout;
    auto lastByte = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (now - lastByte >= quiet) return true;
        if (now >= until) return false;
        const auto wait = std::chrono::ceil<Milliseconds>(lastByte + quiet - now).count();
        if (pump(static_cast<int>(wait))) lastByte = Clock::now();
    }
}

std::optional<int> DoorProcess::waitForExit(Milliseconds timeout) {
    waitFor([&] { return status_.has_value(); }, timeout);
    pump(0);
    return status_;
}

}  // namespace vandara::test
