// Caller character I/O over a real socket line: lines out, characters in, the pending input with
// its type-ahead limit, escape-sequence split and flood reset.
#include "remote/caller_input.h"
#include "remote/caller_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/keyboard_queue.h"
#include "remote/caller_globals.h"
#include "support/caller_line_fixture.h"

namespace vandara::test {
namespace {

using CallerIo = CallerLineTest;

TEST_F(CallerIo, SendTextSendsTheClippedTextOrItsGivenLengthThenLfCr) {
    struct Case {
        std::string text;
        uint8_t length;
        std::string sent;
    };
    const Case cases[] = {
        {"", 0, "\n\r"},
        {"hello   ", 0, "hello\n\r"},
        {"hello   ", 7, "hello  \n\r"},
        {"one\n\rtwo", 0, "one\n\r"},
        {"\x1b[2J Leaving Vandara, please wait", 0, "\x1b[2J Leaving Vandara, please wait\n\r"},
    };
    for (const Case& c : cases) {
        SENDTEXT(c.text, c.length);
        EXPECT_EQ(far.receive(c.sent.size()), c.sent);
        EXPECT_EQ(far.drain(20), "");
    }
    SENDTEXT();
    EXPECT_EQ(far.receive(2), "\n\r");
    SENDCHAR(0xDB);
    EXPECT_EQ(far.receive(1), "\xDB");
}

TEST_F(CallerIo, RecvCharGivesOneWaitingByteOrZeroAtOnce) {
    EXPECT_EQ(RECVCHAR(), 0);
    arrive("y\xE0", 2);
    EXPECT_EQ(RECVCHAR(), 'y');
    EXPECT_EQ(RECVCHAR(), 0xE0);
    EXPECT_EQ(RECVCHAR(), 0);
}

TEST_F(CallerIo, OneCallTakesEverythingWaitingInBlocksOfTen) {
    const std::string bytes = "abcdefghijklmnopqrstuvwxy";
    arrive(bytes, 25);
    GETNEXTBLOCK();
    EXPECT_EQ(gisInCount, 25);
    EXPECT_EQ(pending(), bytes);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(CallerIo, GetNextCharRefillsFirstAndGivesTheOldest) {
    gs100InBuffer = "a";
    gisInCount = 1;
    arrive("bc", 2);
    EXPECT_EQ(GETNEXTCHAR(), 'a');
    EXPECT_EQ(pending(), "bc");
    EXPECT_EQ(GETNEXTCHAR(), 'b');
    EXPECT_EQ(GETNEXTCHAR(), 'c');
    EXPECT_EQ(GETNEXTCHAR(), 0);
    EXPECT_EQ(gs100InBuffer, "") << "what is taken is blanked";
}

// Type-ahead waits in the ring, in order, so a paste reaches the screens without a gap.
TEST_F(CallerIo, TypeAheadBeyondTwentyPlainCharactersWaitsInTheRing) {
    gs100InBuffer = std::string(21, 'x');
    gisInCount = 21;
    arrive("0123456789AB", 12);
    GETNEXTBLOCK();
    EXPECT_EQ(pending(), std::string(21, 'x'));
    EXPECT_EQ(waiting(), 12) << "nothing was read";
    for (int i = 0; i < 20; ++i) GETNEXTCHAR();
    EXPECT_EQ(waiting(), 12);
    EXPECT_EQ(GETNEXTCHAR(), 'x');
    EXPECT_EQ(pending(), "0123456789AB") << "read once at most one character was left";
    EXPECT_EQ(waiting(), 0);
}

TEST_F(CallerIo, ABurstOfCursorKeysIsSplitAfterItsFirstSequence) {
    gs100InBuffer = "\x1b" + std::string(21, 'x');
    gisInCount = 22;
    arrive("\x1b[A\x1b[B\x1b[C", 9);
    GETNEXTBLOCK();
    EXPECT_EQ(pending(), "\x1b" + std::string(21, 'x') + "\x1b[A");
    EXPECT_EQ(gibHeld, 1);
    EXPECT_EQ(std::string(gs10HeldBytes.data, gibHeldCount), "\x1b[B\x1b[C");
    GETNEXTBLOCK();
    EXPECT_EQ(pending(), "\x1b" + std::string(21, 'x') + "\x1b[A\x1b[B\x1b[C");
    EXPECT_EQ(gibHeld, 0);
    EXPECT_EQ(gisInCount, 31);
}

TEST_F(CallerIo, AFloodEmptiesThePortThePendingInputAndTheKeyboard) {
    gs100InBuffer = "\x1b" + std::string(34, 'x');
    gisInCount = 35;
    platform::keyboardQueue().push({'k', 0});
    arrive("0123456789", 10);
    GETNEXTBLOCK();
    EXPECT_EQ(gisInCount, 0);
    EXPECT_EQ(gs100InBuffer, "");
    EXPECT_TRUE(platform::keyboardQueue().empty());
    EXPECT_EQ(GETNEXTCHAR(), 0);
}

// When the input floods, what the line holds behind the ring goes too: none of it comes later.
TEST_F(CallerIo, AFloodThrowsAwayWhatWaitsBehindTheRingToo) {
    far.send(std::string(2000, 'q'));  // half a second of the line's time
    ASSERT_TRUE(eventually([&] { return waiting() >= 10; }));
    gs100InBuffer = "\x1b" + std::string(34, 'x');
    gisInCount = 35;
    GETNEXTBLOCK();
    EXPECT_LE(gisInCount, 1) << "the byte in the UART's receive register may come in after the flood";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::settleInterrupts();
    EXPECT_LE(waiting(), 1) << "at most the byte that stood in the UART's receive register";
}

// A ring that overflowed has lost bytes from the middle of what the caller sent: what is pending,
// what is in the ring and what waits behind it all go, so that nothing comes in after the gap.
TEST_F(CallerIo, ARingThatOverflowedIsAFlood) {
    gs100InBuffer = "ab";
    gisInCount = 2;
    platform::keyboardQueue().push({'k', 0});
    far.send(std::string(600, 'z'));
    ASSERT_TRUE(eventually([&] { return (comm::module().ports[0].receiveState.load() & comm::kRingOverflowed) != 0; }));
    GETNEXTBLOCK();
    EXPECT_EQ(gisInCount, 0);
    EXPECT_TRUE(platform::keyboardQueue().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::settleInterrupts();
    EXPECT_LE(waiting(), 1);
}

}  // namespace
}  // namespace vandara::test
