// Another process for tests that need several stations: a forked child running a function, with
// a pipe each way for small numbers, and ways to wait for it or kill it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vandara::test {

class ChildProcess {
public:
    // The child runs `body` and exits with its result; it must not touch the parent's open files.
    explicit ChildProcess(std::function<int(ChildProcess&)> body);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // From the child to the parent and back; receive gives nothing at the end of the pipe or after
    // the timeout.
    void sendToParent(int64_t value);
    std::optional<int64_t> receiveFromChild(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void sendToChild(int64_t value);
    std::optional<int64_t> receiveFromParent();

    void kill(int signal);
    // Until the child has stopped (SIGSTOP, as a stalled node); false when it ended instead. It goes
    // on after kill(SIGCONT).
    bool waitStopped();
    // The exit status, or 128 + the signal that ended it.
    int wait();

private:
    pid_t pid_ = -1;
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
};

}  // namespace vandara::test
