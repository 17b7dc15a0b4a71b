// The context's parts made, put back and ended from the top of the layers down, so a
// part may use the parts below it until it is gone.
#include "control/context.h"

namespace vandara::rt {

void* Context::make(size_t index, void* (*create)(), void (*renew)(void*), void (*destroy)(void*)) {
    std::lock_guard guard(making_);
    Slot& slot = slots_[index];
    if (void* made = slot.object.load(std::memory_order_relaxed)) return made;
    void* object = create();
    slot.renew = renew;
    slot.destroy = destroy;
    slot.object.store(object, std::memory_order_release);
    return object;
}

void Context::reset() {
    for (size_t i = slots_.size(); i-- > 0;)
        if (void* object = slots_[i].object.load(std::memory_order_acquire)) slots_[i].renew(object);
    program = {};
    errors = {};
}

Context::~Context() {
    for (size_t i = slots_.size(); i-- > 0;)
        if (void* object = slots_[i].object.exchange(nullptr)) slots_[i].destroy(object);
}

}  // namespace vandara::rt
