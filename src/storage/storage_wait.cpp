// The waits of the record files: the installed waiter, or a plain pause.
#include "storage/storage_wait.h"

#include <poll.h>

#include <thread>
#include <utility>

#include "control/control.h"
#include "platform/signals.h"
#include "storage/record_file_engine.h"

namespace vandara::rt {

namespace {
StorageWaiter* waiter = nullptr;
std::exception_ptr kept;
bool waiting = false;
}  // namespace

void setStorageWaiter(StorageWaiter* given) { waiter = given; }

bool waitWithoutSession(const StorageWait& wait, int fd, short events, int maxMs) {
    if (platform::terminationRequested()) return false;
    // The closing steps do not wait for a server to come back.
    if (wait.cause == WaitCause::ServerUnreachable && exitBegun()) return false;
    if (wait.cause == WaitCause::FileInUse && std::chrono::steady_clock::now() - wait.since >= lockWait()) return false;
    if (fd >= 0) {
        pollfd pfd{fd, events, 0};
        poll(&pfd, 1, maxMs);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
    }
    return !platform::terminationRequested();
}

bool waitForStorage(const StorageWait& wait, int fd, short events, int maxMs) {
    if (kept) return false;  // the operation is to end and hand the exception on
    waiting = true;
    return waiter ? waiter->wait(wait, fd, events, maxMs) : waitWithoutSession(wait, fd, events, maxMs);
}

void storageWaitOver() {
    if (!std::exchange(waiting, false)) return;
    if (waiter) waiter->over();
}

void keepForLater(std::exception_ptr exception) {
    if (!kept) kept = std::move(exception);
}

void throwKept() {
    if (!kept || std::uncaught_exceptions() > 0) return;
    std::rethrow_exception(std::exchange(kept, nullptr));
}

}  // namespace vandara::rt
