// PUTKBD2 over the keyboard queue's refill, which holds off local key presses while it runs.
#include "remote/key_injection.h"

#include <vector>

#include "platform/keyboard_queue.h"

namespace vandara {

void PUTKBD2(std::string_view keys) {
    using platform::Keystroke;
    std::vector<Keystroke> strokes;
    for (size_t i = 0; i < keys.size() && strokes.size() < platform::KeyboardQueue::kCapacity;) {
        const auto byte = static_cast<uint8_t>(keys[i]);
        if (byte != 0x00) {
            strokes.push_back({byte, 0});
            ++i;
            continue;
        }
        if (i + 2 >= keys.size()) break;
        strokes.push_back({static_cast<uint8_t>(keys[i + 2]), static_cast<uint8_t>(keys[i + 1])});
        i += 3;
    }
    platform::keyboardQueue().replace(strokes);
}

}  // namespace vandara
