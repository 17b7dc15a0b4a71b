// The session's state in one object: all that a run of the program (a caller's session, a
// bulletin run, a test's run) sets up and leaves behind, which reset() puts back as at program
// start for the next run in the same process. Control keeps its own state here as fields. Each
// module above keeps one part: a type of its own, made at the module's first use of it
// (context().part<T>()), so that every library reaches its state while the libraries still link
// one way. A part stays where it is for the whole process, a reset putting it back in place, so
// the described names (ITM, gs40UserName) are references bound once to its fields.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "control/control.h"

namespace vandara::rt {

// The modules above that keep a part here, one slot each, from the bottom of the layers up. A
// part names its slot as `static constexpr ContextPart kPart`.
enum class ContextPart : uint8_t {
    RecordFiles,      // storage: hold time, lock wait, the station's node, the unreachable store
    ReadAhead,        // storage: how long a run read ahead serves
    StorageWait,      // storage: the waiter the session installs, and what a wait kept for later
    Colors,           // forms: the colour translation table, the current colour, the display
    Forms,            // forms: the open forms, insert mode
    Keyboard,         // forms: the idle procedure, key translations, alert keys, the waits' hooks
    Caller,           // remote: the caller's port and pending input
    Mirror,           // remote: what the caller's terminal is believed to show
    SessionGlobals,   // context: gibDebug ... gisAction
    SessionLog,       // context: why the session ended
    StorageWaitBox,   // context: the box of a storage wait
    RecordBuffers,    // data: CTL, USR, ITM, MMO, CAL, XX
    DataFiles,        // data: CONTROL.DAT ... CAL.DAT
    RecurringEvents,  // sysop: SCHED_EVENTS's and ADDEVENTS's values kept between calls
    ColorPicker,      // sysop: PICKCOLOR's chosen colours
    Bulletins,        // sysop: MAKEBULL's failures and files written
    ItemForm,         // calendar: UPD_CAL's message
    MonthScreen,      // calendar: the damaged count records told this run
    CheckScreen,      // session: CHECKSCREEN's changes buffer and time check
    SignOn,           // session: when the sign-on began
    Count
};

// The error code and text of the last operation, and the data file it came from (errors.h).
struct ErrorState {
    int code = 0;
    std::string text;
    std::string file;
};

// The exit procedure and the exit status of the run (control.h).
struct ProgramState {
    Procedure exitProcedure;
    bool exitStarted = false;
    int status = 0;
};

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    ErrorState errors;
    ProgramState program;

    // The part of type Part, made as new at its first use.
    template <class Part>
    Part& part() {
        constexpr auto index = static_cast<size_t>(Part::kPart);
        void* object = slots_[index].object.load(std::memory_order_acquire);
        if (!object) [[unlikely]]
            object = make(index, &Ops<Part>::create, &Ops<Part>::renew, &Ops<Part>::destroy);
        return *static_cast<Part*>(object);
    }

    // Every field and every part as at program start, each part in its place.
    void reset();

private:
    // Bound where the part's type is complete: in the module that keeps it.
    template <class Part>
    struct Ops {
        static void* create() { return new Part(); }
        static void renew(void* object) {
            auto* part = static_cast<Part*>(object);
            std::destroy_at(part);
            std::construct_at(part);
        }
        static void destroy(void* object) { delete static_cast<Part*>(object); }
    };

    struct Slot {
        std::atomic<void*> object{nullptr};
        void (*renew)(void*) = nullptr;
        void (*destroy)(void*) = nullptr;
    };

    void* make(size_t index, void* (*create)(), void (*renew)(void*), void (*destroy)(void*));

    std::array<Slot, static_cast<size_t>(ContextPart::Count)> slots_;
    std::recursive_mutex making_;  // a part's constructor may make the parts it stands on
};

// The one context of the process, made at its first use (while the program's names are bound at
// start-up) and ended after everything made later. Inline: every part's access starts here.
inline Context& context() {
    static Context instance;
    return instance;
}

// A part of it.
template <class Part>
Part& part() {
    return context().part<Part>();
}

}  // namespace vandara::rt
