// An eventfd that the other threads write and the foreground polls; the interrupt thread's wake
// as it registered it.
#include "platform/wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace vandara::platform {

namespace {
std::atomic<void (*)()> interruptWake{nullptr};

int wakeFd() {
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}
}  // namespace

void wakeForeground() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd(), &one, sizeof one);
}

void waitForWake(int timeoutMs) {
    pollfd pfd{wakeFd(), POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) > 0) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(wakeFd(), &count, sizeof count);
    }
}

void wakeInterrupts() {
    if (void (*wake)() = interruptWake.load()) wake();
}

void registerInterruptWake(void (*wake)()) { interruptWake.store(wake); }

}  // namespace vandara::platform
