// The keyboard service: keycodes of keystrokes, translation, alert keys, and the wait with its
// idle procedure.
#include "forms/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/keyboard_queue.h"
#include "support/scripted_session.h"

namespace vandara::rt {
namespace {

using platform::Keystroke;

// Checks the keyboard service from two sides: a table compares keystrokes and keycodes in both
// directions, and the fixture tests read keys through waitKey, from a script or straight from the
// platform queue. The queue, translations, alert ranges and idle procedure are reached through
// free functions and outlive a test, so the fixture empties the queue before each test and drops
// the rest after it. An idle procedure ends a wait by pushing into the same queue that the waiting
// call reads.
struct KeycodeCase {
    Keystroke keystroke;
    int keycode;
    const char* name;
};

// PC keystrokes (character code, scan code) and the keycodes they give.
const KeycodeCase kKeycodes[] = {
    {{27, 0x01}, 256, "Esc"},         {{13, 0x1C}, 257, "Enter"},      {{8, 0x0E}, 258, "Backspace"},
    {{9, 0x0F}, 259, "Tab"},          {{0, 0x0F}, 260, "Shift-Tab"},   {{0, 0x47}, 261, "Home"},
    {{0, 0x48}, 262, "Up"},           {{0, 0x49}, 263, "PgUp"},        {{0, 0x4B}, 265, "Left"},
    {{0, 0x4D}, 266, "Right"},        {{0, 0x4F}, 268, "End"},         {{0, 0x50}, 269, "Down"},
    {{0, 0x51}, 270, "PgDn"},         {{0, 0x52}, 271, "Ins"},         {{0, 0x53}, 272, "Del"},
    {{0xE0, 0x48}, 262, "grey Up"},   {{10, 0x1C}, 280, "Ctrl-Enter"}, {{0, 0x84}, 284, "Ctrl-PgUp"},
    {{0, 0x76}, 288, "Ctrl-PgDn"},    {{1, 0x1E}, 577, "Ctrl-A"},      {{26, 0x2C}, 602, "Ctrl-Z"},
    {{17, 0x10}, 593, "Ctrl-Q"},      {{0, 0x1E}, 1089, "Alt-A"},      {{0, 0x1F}, 1107, "Alt-S"},
    {{0, 0x2C}, 1114, "Alt-Z"},       {{0, 0x3B}, 2049, "F1"},         {{0, 0x43}, 2057, "F9"},
    {{0, 0x44}, 2058, "F10"},         {{0, 0x86}, 2060, "F12"},        {{'a', 0x1E}, 'a', "a"},
    {{'A', 0}, 'A', "injected A"},    {{' ', 0x39}, ' ', "space"},     {{0x82, 0}, 0x82, "e acute"},
};

TEST(Keycodes, FromKeystrokes) {
    for (const auto& c : kKeycodes) EXPECT_EQ(key::fromKeystroke(c.keystroke), c.keycode) << c.name;
}

// The comparison starts and ends at the keycode because two keystrokes can share one: {0, 0x48}
// and {0xE0, 0x48} both give 262, so toKeystroke can return only one of them.
TEST(Keycodes, EveryKeycodeRoundTripsThroughItsKeystroke) {
    for (const auto& c : kKeycodes) EXPECT_EQ(key::fromKeystroke(key::toKeystroke(c.keycode)), c.keycode) << c.name;
    EXPECT_EQ(key::toKeystroke(key::FormLeave), (Keystroke{0, 0})) << "no key produces 279";
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { platform::keyboardQueue().clear(); }
    void TearDown() override {
        clearKeyTranslations();
        clearAlertKeys();
        // The idle procedures here capture locals by reference; left installed, one would be
        // called by a later wait after those locals are gone.
        removeIdleProcedure();
    }
};

TEST_F(Keyboard, TranslationTableMapsKeysAsTheyAreRead) {
    setKeyTranslation(key::F(9), key::CtrlEnter);
    // FormLeave has no keystroke of its own, so a translation is what lets a wait return it. F8
    // has no entry and comes through unchanged.
    setKeyTranslation(key::F(10), key::FormLeave);
    test::ScriptedSession script;
    script.press(key::F(9)).press(key::F(10)).press(key::F(8));
    EXPECT_EQ(waitKey(), key::CtrlEnter);
    EXPECT_EQ(waitKey(), key::FormLeave);
    EXPECT_EQ(waitKey(), key::F(8));
    EXPECT_EQ(lastKeycode(), key::F(8));
}

TEST_F(Keyboard, AlertKeysAreRangesAtMostSixteen) {
    EXPECT_TRUE(addAlertKeys('a', 'z'));
    EXPECT_TRUE(addAlertKeys(key::Esc, key::Esc));
    EXPECT_TRUE(isAlertKey('m'));
    EXPECT_TRUE(isAlertKey(key::Esc));
    EXPECT_FALSE(isAlertKey('A'));
    // Two ranges are in already, so i from 2 to 15 adds fourteen more and fills the table. A range
    // takes one place whatever its width, 'a' to 'z' as much as Esc alone.
    for (int i = 2; i < 16; ++i) EXPECT_TRUE(addAlertKeys(1000 + i, 1000 + i));
    EXPECT_FALSE(addAlertKeys(key::Enter, key::Enter));
    EXPECT_FALSE(isAlertKey(key::Enter));
    clearAlertKeys();
    EXPECT_FALSE(isAlertKey('m'));
}

TEST_F(Keyboard, IdleProcedureRunsWhileWaitingAndMayInjectKeys) {
    int calls = 0;
    setIdleProcedure([&] {
        // The key pushed in the third call is seen before a fourth call is made, so calls stays at
        // 3 although the script allows five idle polls.
        if (++calls == 3) platform::keyboardQueue().push({'x', 0});
    }, 0);
    test::ScriptedSession script;
    script.idle(5);
    EXPECT_EQ(waitKey(), 'x');
    EXPECT_EQ(calls, 3);
}

TEST_F(Keyboard, IdleProcedureWithAnIntervalWaitsItsSeconds) {
    int calls = 0;
    setIdleProcedure([&] { ++calls; }, 60);
    test::ScriptedSession script;
    script.idle(3).press('k');
    EXPECT_EQ(waitKey(), 'k');
    EXPECT_EQ(calls, 1);  // the first poll calls it; the next is a minute away
}

// Nothing polls a quiet wait: the idle procedure is called again when it asked to be, then only
// once something happens (here a key from another thread, a while later).
TEST_F(Keyboard, AQuietWaitCallsTheIdleProcedureOnlyWhenDueOrWoken) {
    // Atomic because the typist thread reads the count while the idle procedure raises it.
    std::atomic<int> calls{0};
    setIdleProcedure([&] {
        if (++calls == 1) callIdleAgainWithin(std::chrono::milliseconds(20));
    }, 0);
    std::thread typist([&] {
        // The loop gives up after 10000 sleeps, so a second call that never comes fails the count
        // below and does not hang the test. The 200 ms after it are the quiet stretch in which a
        // polling wait would push the count past 2.
        for (int i = 0; i < 10000 && calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::keyboardQueue().push({'k', 0});
    });
    EXPECT_EQ(waitKey(), 'k');
    typist.join();
    EXPECT_EQ(calls, 2) << "the call it asked for, and none while nothing happened";
}

TEST_F(Keyboard, IdleProcedureMayNotWaitForKeys) {
    bool refused = false;
    setIdleProcedure([&] {
        try {
            waitKey();
        } catch (const std::logic_error&) {
            refused = true;
            // The refused inner wait leaves the outer one still waiting, and this key is what it
            // returns.
            platform::keyboardQueue().push({'q', 0});
        }
    }, 0);
    EXPECT_EQ(waitKey(), 'q');
    EXPECT_TRUE(refused);
}

TEST_F(Keyboard, WaitEndsAScriptThatHasNothingMore) {
    test::ScriptedSession script;
    script.press('a');
    EXPECT_EQ(waitKey(), 'a');
    // An exhausted script turns an endless wait into an exception, so a test that reads one key
    // too many fails and does not hang.
    EXPECT_THROW(waitKey(), ScriptEnded);
}

TEST_F(Keyboard, FlushDiscardsWaitingKeys) {
    platform::keyboardQueue().push({'a', 0});
    // With two keys queued, a flush that took just one would leave keyWaiting true.
    platform::keyboardQueue().push({'b', 0});
    EXPECT_TRUE(keyWaiting());
    flushKeys();
    EXPECT_FALSE(keyWaiting());
}

}  // namespace
}  // namespace vandara::rt
