// The waits of the record files: the installed waiter, or a plain pause.
#include "storage/storage_wait.h"

#include <poll.h>

#include <thread>
#include <utility>

#include "control/context.h"
#include "control/control.h"
#include "platform/signals.h"
#include "storage/record_file_engine.h"

namespace vandara::rt {

namespace {
// The session's waiter and the wait under way, a part of the context.
struct Waits {
    static constexpr ContextPart kPart = ContextPart::StorageWait;
    StorageWaiter* waiter = nullptr;
    std::exception_ptr kept;  // what the session met during a wait, thrown once the operation ends
    bool waiting = false;
};

Waits& waits() { return context().part<Waits>(); }
}  // namespace

void setStorageWaiter(StorageWaiter* given) { waits().waiter = given; }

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
    Waits& state = waits();
    if (state.kept) return false;  // the operation is to end and hand the exception on
    state.waiting = true;
    return state.waiter ? state.waiter->wait(wait, fd, events, maxMs) : waitWithoutSession(wait, fd, events, maxMs);
}

void storageWaitOver() {
    Waits& state = waits();
    if (!std::exchange(state.waiting, false)) return;
    if (state.waiter) state.waiter->over();
}

void keepForLater(std::exception_ptr exception) {
    if (!waits().kept) waits().kept = std::move(exception);
}

void throwKept() {
    Waits& state = waits();
    if (!state.kept || std::uncaught_exceptions() > 0) return;
    std::rethrow_exception(std::exchange(state.kept, nullptr));
}

}  // namespace vandara::rt
