// Sending: SENDBLOCK and SENDLINE as the far end sees them, half duplex, the transmit queue
// drained by the timer tick, a break, and a caller who is gone.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "support/comm_fixture.h"

namespace vandara::test {
namespace {

constexpr uint16_t kCom1 = 0x3F8;

using SendTest = CommTest;

TEST_F(SendTest, SendblockSendsCountBytesCutToTheBlock) {
    armCom1();
    SENDBLOCK("abcdef", 0);
    SENDBLOCK("abcdef", 3);
    SENDBLOCK("xyz", 50);
    EXPECT_EQ(far.receive(6), "abcxyz");
    EXPECT_EQ(far.drain(), "");
}

struct LineCase {
    const char* what;
    std::string text;
    std::string terminator;
    std::string sent;
};

TEST_F(SendTest, SendlineSendsUpToAndIncludingTheFirstTerminator) {
    const std::vector<LineCase> cases = {
        {"two lines", "one\n\rtwo\n\r", "\n\r", "one\n\r"},
        {"terminator as long as the text", "abcd", "wxyz", "abcd"},
        {"terminator longer than the text", "ab", "abc", "ab"},
        {"no terminator", "plain text  ", "", "plain text  "},
        {"terminator not found", "no end here", "\n\r", "no end here"},
        {"prompt ending in its terminator", "Do you want to continue? y/n ", "y/n ", "Do you want to continue? y/n "},
        {"terminator with trailing blank", "a b  c", "b ", "a b "},
        {"empty text", "", "\n\r", ""},
    };
    armCom1();
    for (const LineCase& c : cases) {
        SENDLINE(c.text, c.terminator);
        SENDBLOCK("|", 1);
        EXPECT_EQ(far.receive(c.sent.size() + 1), c.sent + "|") << c.what;
    }
}

TEST_F(SendTest, HalfDuplexRaisesRtsOnlyWhileSending) {
    SETDUPLEX(0, 0);
    armCom1();
    SENDBLOCK("hd", 2);
    EXPECT_EQ(far.receive(2), "hd");
    EXPECT_EQ(reg(kCom1, 4), 0x09);
}

TEST_F(SendTest, TranstatusOfAPortNeverQueuedIsOne) {
    armCom1();
    EXPECT_EQ(TRANSTATUS(0), 1);
    EXPECT_EQ(TRANSTATUS(1), 1);
}

TEST_F(SendTest, TheQueueRefusesABlockThatDoesNotFitAndTheTickDrainsIt) {
    armCom1();
    char queue[8];
    const platform::FarPointer biosTick = platform::getVector(0x1C);
    ARMTRAN(0, queue, 2);
    EXPECT_EQ(platform::getVector(0x1C), platform::handlerAddress(comm::timerTickHandler));
    SUSPENDTRAN(0);
    SENDBLOCK("12345", 5);
    EXPECT_EQ(TRANSTATUS(0), 5 * 65536 + 0x08);
    SENDBLOCK("6789", 4);  // 3 bytes of room
    EXPECT_EQ(TRANSTATUS(0), 5 * 65536 + 0x08 + 0x04);
    EXPECT_EQ(TRANSTATUS(0), 5 * 65536 + 0x08) << "the refusal is reported once";
    EXPECT_EQ(far.drain(150), "") << "suspended: the tick sends nothing";
    RESUMETRAN(0);
    EXPECT_EQ(far.receive(5), "12345");
    SENDBLOCK("abcdef", 6);  // wraps round the end of the queue
    EXPECT_EQ(far.receive(6), "abcdef");
    EXPECT_TRUE(eventually([] { return TRANSTATUS(0) == 0x02; }));
    DISARMTRAN(0);
    EXPECT_EQ(platform::getVector(0x1C), biosTick);
    EXPECT_EQ(TRANSTATUS(0), 1);
}

TEST_F(SendTest, CleartranEmptiesTheQueue) {
    armCom1();
    char queue[16];
    ARMTRAN(0, queue, 4);
    SUSPENDTRAN(0);
    SENDBLOCK("dropped", 7);
    CLEARTRAN(0);
    EXPECT_EQ(TRANSTATUS(0), 0x02 + 0x08);
    RESUMETRAN(0);
    SENDBLOCK("sent", 4);
    EXPECT_EQ(far.receive(4), "sent");
    DISARMTRAN(0);
}

TEST_F(SendTest, AlertTermHoldsABreakForTheTicksGiven) {
    armCom1();
    const uint16_t before = static_cast<uint16_t>(platform::clock().ticks());
    ALERT_TERM(0, 2);
    const uint16_t after = static_cast<uint16_t>(platform::clock().ticks());
    EXPECT_GE(static_cast<uint16_t>(after - before), 2);
    EXPECT_EQ(reg(kCom1, 3) & 0x40, 0) << "break off again";
    EXPECT_EQ(reg(kCom1, 3), 0x03) << "the rest of the line control kept";
}

TEST_F(SendTest, ACallerWhoIsGoneDropsCarrierAndSendsEndAtOnce) {
    armCom1();
    EXPECT_EQ(MODEMSTATUS(0) & 0xB0, 0xB0) << "carrier, DSR and CTS while connected";
    far.hangUp();
    ASSERT_TRUE(eventually([] { return (platform::inportb(0x3FE) & 0x80) == 0; }));
    EXPECT_EQ(MODEMSTATUS(0) & 0x80, 0);
    const std::string big(100000, 'x');  // far more than any buffer on the way holds
    SENDBLOCK(big, 30000);
    SENDLINE(big, "\n\r");
    EXPECT_EQ(LINESTATUS(0) & 0x60, 0x60) << "the transmitter reads empty";
}

TEST_F(SendTest, CarrierLossSetsTheChangeBitOnce) {
    armCom1();
    EXPECT_EQ(MODEMSTATUS(0) & 0x0F, 0);
    far.hangUp();
    ASSERT_TRUE(eventually([] { return comm::module().ports[0].receiveOwner.load() == 0 && !platform::comUart(0).line()->connected(); }));
    EXPECT_EQ(MODEMSTATUS(0) & 0x88, 0x08);
    EXPECT_EQ(MODEMSTATUS(0) & 0x88, 0x00);
}

}  // namespace
}  // namespace vandara::test
