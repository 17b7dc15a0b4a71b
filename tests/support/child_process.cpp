// Forked children for multi-station tests.
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vandara::test {

namespace {
bool readAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}
}  // namespace

ChildProcess::ChildProcess(std::function<int(ChildProcess&)> body) {
    if (pipe(toParent_) != 0 || pipe(toChild_) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(toParent_[0]);
        ::close(toChild_[1]);
        int status = 1;
        try {
            status = body(*this);
        } catch (const std::exception&) {
            status = 99;
        }
        _exit(status);  // no destructors or atexit work of the parent's objects in the child
    }
    ::close(toParent_[1]);
    ::close(toChild_[0]);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ::close(toParent_[0]);
    ::close(toChild_[1]);
}

void ChildProcess::sendToParent(int64_t value) { writeAll(toParent_[1], &value, sizeof value); }

std::optional<int64_t> ChildProcess::receiveFromChild(std::chrono::milliseconds timeout) {
    pollfd ready{toParent_[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    int64_t value = 0;
    if (!readAll(toParent_[0], &value, sizeof value)) return std::nullopt;
    return value;
}

void ChildProcess::sendToChild(int64_t value) { writeAll(toChild_[1], &value, sizeof value); }

std::optional<int64_t> ChildProcess::receiveFromParent() {
    int64_t value = 0;
    if (!readAll(toChild_[0], &value, sizeof value)) return std::nullopt;
    return value;
}

void ChildProcess::kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

bool ChildProcess::waitStopped() {
    if (pid_ <= 0) return false;
    int status = 0;
    while (waitpid(pid_, &status, WUNTRACED) < 0) {
        if (errno != EINTR) return false;
    }
    if (WIFSTOPPED(status)) return true;
    pid_ = -1;  // it ended instead
    return false;
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace vandara::test
