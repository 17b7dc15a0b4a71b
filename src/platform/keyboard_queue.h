// The PC keyboard buffer: 16 two-byte slots with head and tail, at most 15 keystrokes.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace vandara::platform {

struct Keystroke {
    uint8_t ch = 0;    // character code
    uint8_t scan = 0;  // scan code
    bool operator==(const Keystroke&) const = default;
};

// Written by the local console's input thread (standing for the keyboard interrupt) and by
// keyboard injection; read by the runtime's keyboard service. The lock stands for the interrupt
// being held off, so a refill never interleaves with a key press.
class KeyboardQueue {
public:
    static constexpr int kSlots = 16;
    static constexpr int kCapacity = kSlots - 1;

    // Appends at the tail, as the keyboard interrupt does; false (key lost) when 15 are waiting.
    bool push(Keystroke key);
    std::optional<Keystroke> pop();
    std::optional<Keystroke> peek() const;
    bool empty() const;
    int count() const;
    void clear();

    // Empties the queue so that head and tail stand on the first slot, then stores the first 15
    // keystrokes given. Keys waiting before are lost.
    void replace(std::span<const Keystroke> keys);

    int head() const;
    int tail() const;

private:
    mutable std::mutex lock_;
    std::array<Keystroke, kSlots> slots_{};
    int head_ = 0;
    int tail_ = 0;
};

KeyboardQueue& keyboardQueue();

}  // namespace vandara::platform
