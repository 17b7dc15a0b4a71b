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

void waitForWake(int timeoutMs) { waitForWakeOr(-1, 0, timeoutMs); }

bool waitForWakeOr(int fd, short events, int timeoutMs) {
    pollfd pfds[2] = {{wakeFd(), POLLIN, 0}, {fd, events, 0}};
    if (poll(pfds, fd < 0 ? 1 : 2, timeoutMs) <= 0) return false;
    if (pfds[0].revents) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(wakeFd(), &count, sizeof count);
    }
    return fd >= 0 && pfds[1].revents != 0;
}

void wakeInterrupts() {
    if (void (*wake)() = interruptWake.load()) wake();
}

void registerInterruptWake(void (*wake)()) { interruptWake.store(wake); }

}  // namespace vandara::platform
