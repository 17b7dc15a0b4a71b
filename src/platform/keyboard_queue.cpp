// The keyboard buffer ring.
#include "platform/keyboard_queue.h"

#include "platform/wake.h"

namespace vandara::platform {

bool KeyboardQueue::push(Keystroke key) {
    {
        std::lock_guard guard(lock_);
        int next = (tail_ + 1) % kSlots;
        if (next == head_) return false;
        slots_[tail_] = key;
        tail_ = next;
    }
    wakeForeground();
    return true;
}

std::optional<Keystroke> KeyboardQueue::pop() {
    std::lock_guard guard(lock_);
    if (head_ == tail_) return std::nullopt;
    Keystroke key = slots_[head_];
    head_ = (head_ + 1) % kSlots;
    return key;
}

std::optional<Keystroke> KeyboardQueue::peek() const {
    std::lock_guard guard(lock_);
    if (head_ == tail_) return std::nullopt;
    return slots_[head_];
}

bool KeyboardQueue::empty() const {
    std::lock_guard guard(lock_);
    return head_ == tail_;
}

int KeyboardQueue::count() const {
    std::lock_guard guard(lock_);
    return (tail_ - head_ + kSlots) % kSlots;
}

void KeyboardQueue::clear() {
    std::lock_guard guard(lock_);
    head_ = tail_;
}

void KeyboardQueue::replace(std::span<const Keystroke> keys) {
    {
        std::lock_guard guard(lock_);
        head_ = 0;
        tail_ = 0;
        for (const Keystroke& key : keys) {
            if (tail_ == kCapacity) break;
            slots_[tail_++] = key;
        }
    }
    if (!keys.empty()) wakeForeground();
}

int KeyboardQueue::head() const {
    std::lock_guard guard(lock_);
    return head_;
}

int KeyboardQueue::tail() const {
    std::lock_guard guard(lock_);
    return tail_;
}

KeyboardQueue& keyboardQueue() {
    static KeyboardQueue instance;
    return instance;
}

}  // namespace vandara::platform
