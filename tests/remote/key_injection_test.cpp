// PUTKBD2: key strings into the keyboard queue, read back through the runtime's keycodes.
#include "remote/key_injection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/keycodes.h"
#include "platform/keyboard_queue.h"

namespace vandara {
namespace {

using platform::Keystroke;
using platform::keyboardQueue;
namespace key = rt::key;

std::vector<Keystroke> drain() {
    std::vector<Keystroke> keys;
    while (auto k = keyboardQueue().pop()) keys.push_back(*k);
    return keys;
}

std::vector<int> keycodes(const std::vector<Keystroke>& keys) {
    std::vector<int> codes;
    for (const Keystroke& k : keys) codes.push_back(key::fromKeystroke(k));
    return codes;
}

TEST(PutKbd2, KeyStringsBecomeKeystrokesInOrder) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string keys;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"extended then plain", "\x00\x48\x00"s + "a", {key::Up, 'a'}},
        {"the groups the screens queue",
         std::string(keygroup::Esc) + std::string(keygroup::Enter) + std::string(keygroup::Backspace) +
             std::string(keygroup::Down) + std::string(keygroup::Left) + std::string(keygroup::Right),
         {key::Esc, key::Enter, key::Backspace, key::Down, key::Left, key::Right}},
        {"function keys", "\x00\x3c\x00\x00\x44\x00"s, {key::F(2), key::F(10)}},
        {"twenty printable characters", "abcdefghijklmnopqrst", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                                                 'k', 'l', 'm', 'n', 'o'}},
        {"a group cut short", "x\x00\x48"s, {'x'}},
        {"a lone zero at the end", "xy\x00"s, {'x', 'y'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboardQueue().clear();
        PUTKBD2(c.keys);
        EXPECT_EQ(keyboardQueue().head(), 0) << "the queue starts again at its first slot";
        EXPECT_EQ(keyboardQueue().tail(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(keycodes(drain()), c.expected);
    }
}

TEST(PutKbd2, PlainKeysCarryScanCodeZeroAndExtendedKeysTheirOwn) {
    PUTKBD2(std::string("\x00\x1c\x0d", 3) + "Q");
    EXPECT_EQ(drain(), (std::vector<Keystroke>{{0x0d, 0x1c}, {'Q', 0}}));
}

TEST(PutKbd2, KeysWaitingBeforeAreLost) {
    keyboardQueue().clear();
    keyboardQueue().push({'z', 0x2c});
    keyboardQueue().push({'y', 0x15});
    PUTKBD2(keygroup::Up);
    EXPECT_EQ(keycodes(drain()), std::vector<int>{key::Up});

    keyboardQueue().push({'z', 0x2c});
    PUTKBD2("");
    EXPECT_TRUE(keyboardQueue().empty());
}

}  // namespace
}  // namespace vandara
