// The keyboard buffer: 16 slots, one always free, refilled from the first slot.
#include "platform/keyboard_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandara::platform {
namespace {

// Checks the ring buffer of keystrokes from outside: what goes in through push or replace must
// come out of pop in the same order, with head, tail and count showing where it lies. Consecutive
// letters stand for the keystrokes, so a lost or swapped one shows up as the wrong letter.
Keystroke letter(int i) { return {static_cast<uint8_t>('a' + i), 0}; }

TEST(KeyboardQueue, HoldsFifteenKeystrokesAndLosesTheSixteenth) {
    KeyboardQueue q;
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(q.push(letter(i))) << i;
    EXPECT_FALSE(q.push(letter(15)));
    EXPECT_EQ(q.count(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop(), letter(i));
    EXPECT_FALSE(q.pop().has_value());
}

TEST(KeyboardQueue, WrapsAroundItsSlots) {
    KeyboardQueue q;
    // Two in and two out for 40 rounds pass 80 keystrokes, so the positions go round the 16 slots
    // five times.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(q.push(letter(round % 26)));
        ASSERT_TRUE(q.push(letter((round + 1) % 26)));
        EXPECT_EQ(q.pop(), letter(round % 26));
        EXPECT_EQ(q.pop(), letter((round + 1) % 26));
    }
    EXPECT_TRUE(q.empty());
}

TEST(KeyboardQueue, ReplaceStartsAtTheFirstSlotAndDropsWaitingKeys) {
    KeyboardQueue q;
    for (int i = 0; i < 5; ++i) q.push(letter(i));
    // Moves the head off slot 0, so that the head of 0 expected below can come from replace alone.
    q.pop();
    std::vector<Keystroke> keys{{0, 0x48}, {'a', 0}};
    q.replace(keys);
    EXPECT_EQ(q.head(), 0);
    EXPECT_EQ(q.tail(), 2);
    EXPECT_EQ(q.pop(), (Keystroke{0, 0x48}));
    EXPECT_EQ(q.pop(), (Keystroke{'a', 0}));
    EXPECT_TRUE(q.empty());
}

TEST(KeyboardQueue, ReplaceKeepsOnlyTheFirstFifteen) {
    KeyboardQueue q;
    std::vector<Keystroke> keys;
    for (int i = 0; i < 20; ++i) keys.push_back(letter(i));
    q.replace(keys);
    EXPECT_EQ(q.count(), 15);
    EXPECT_EQ(q.tail(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop(), letter(i));
}

TEST(KeyboardQueue, EmptyReplaceEmptiesTheQueue) {
    KeyboardQueue q;
    q.push(letter(0));
    q.replace({});
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.head(), 0);
}

}  // namespace
}  // namespace vandara::platform
