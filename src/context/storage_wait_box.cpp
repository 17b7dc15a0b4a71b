// The box of a storage wait, and the session served beside the wait.
#include "context/storage_wait_box.h"

#include <optional>
#include <string>

#include "context/globals.h"
#include "control/context.h"
#include "control/control.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "storage/storage_wait.h"

namespace vandara {

namespace {

constexpr rt::Color kBoxColor{14, 4};

// A true result from wait means keep waiting, and false means give up. The box and its text last
// from one call to the next, until over clears them.
class WaitBox final : public rt::StorageWaiter {
public:
    bool wait(const rt::StorageWait& wait, int fd, short events, int maxMs) override {
        // Nobody to serve or to answer: a bulletin run, the closing steps, a wait during an unwinding.
        if (gibBulletinRun || rt::exitBegun() || std::uncaught_exceptions() > 0)
            return rt::waitWithoutSession(wait, fd, events, maxMs);
        try {
            // A file in use and a held record are treated alike: they share a delay before the box
            // appears, name the file and can be given up with Esc. Any other cause gets the
            // server's delay and text, and no key ends it.
            const bool file = wait.cause == rt::WaitCause::FileInUse || wait.cause == rt::WaitCause::RecordHeld;
            const auto waited = std::chrono::steady_clock::now() - wait.since;
            if (waited >= (file ? kFileWaitShown : kServerWaitShown))
                show(file ? wait.file + " IN USE - RETRYING" : "DATABASE UNREACHABLE - RETRYING",
                     file ? "Press Esc to stop waiting" : "Please wait");
            // Keys are read only once the box offers Esc. From then on, those typed before an Esc
            // are thrown away.
            if (box_ && file) {
                while (rt::keyWaiting())
                    if (rt::waitKey() == rt::key::Esc) return false;
            }
            rt::idleBeside(fd, events, maxMs);
            return true;
        } catch (...) {
            // Nothing thrown by the box or the idle work passes through the storage call that is
            // waiting. The exception is kept, and false ends the wait.
            rt::keepForLater(std::current_exception());
            return false;
        }
    }

    void over() override {
        box_.reset();
        // Without this, a later wait with the same text would return early from show and have no
        // box.
        shown_.clear();
    }

private:
    void show(const std::string& what, const std::string& how) {
        if (shown_ == what) return;
        box_.reset();
        shown_ = what;
        box_.emplace(rt::FormShape{
            .row = 10, .col = 19, .rows = 4, .cols = 43, .color = kBoxColor, .frame = rt::Frame::doubleLine()});
        // Centres the text in the 41 columns inside the frame. "Please wait" has 11 characters, so
        // 15 blanks go before it and it starts at column 17.
        box_->text(2, 1 + (41 - static_cast<int>(what.size())) / 2 + 1, what);
        box_->text(3, 1 + (41 - static_cast<int>(how.size())) / 2 + 1, how);
        box_->open();
    }

    std::optional<rt::Form> box_;
    std::string shown_;
};

// The session's box, a part of the context.
struct SessionWaitBox {
    static constexpr rt::ContextPart kPart = rt::ContextPart::StorageWaitBox;
    WaitBox box;
};

WaitBox& theBox() { return rt::part<SessionWaitBox>().box; }

}  // namespace

void installStorageWaitBox() { rt::setStorageWaiter(&theBox()); }

void removeStorageWaitBox() {
    theBox().over();
    rt::setStorageWaiter(nullptr);
}

}  // namespace vandara
