// Arming and disarming: what the UART, the 8259 and the vector table hold afterwards.
#include "platform/interrupts.h"
#include "support/comm_fixture.h"

namespace vandara::test {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint8_t kCom1Vector = 8 + 4;
constexpr uint8_t kIrq4 = 0x10;

using ArmTest = CommTest;

TEST_F(ArmTest, ArmcomProgramsTheUartUnmasksTheIrqAndInstallsTheRoutine) {
    const platform::FarPointer before = platform::getVector(kCom1Vector);
    armCom1();
    EXPECT_EQ(reg(kCom1, 4), 0x0B) << "DTR, RTS and OUT2";
    EXPECT_EQ(reg(kCom1, 1), 0x01) << "received-data interrupt only";
    EXPECT_EQ(platform::pic().mask() & kIrq4, 0);
    EXPECT_EQ(platform::getVector(kCom1Vector), platform::handlerAddress(comm::interruptRoutine));
    EXPECT_EQ(comm::module().ports[0].savedIrqVector.load(), before);
    EXPECT_EQ(comm::module().ports[0].receiveOwner.load(), 0);
    EXPECT_EQ(comm::module().ports[0].receive.start.load(), ring);
    EXPECT_EQ(comm::module().ports[0].receive.end.load(), ring + sizeof ring);
}

TEST_F(ArmTest, HalfDuplexArmsWithoutRts) {
    SETDUPLEX(0, 0);
    armCom1();
    EXPECT_EQ(reg(kCom1, 4), 0x09);
}

TEST_F(ArmTest, ArmingTwiceChangesNothing) {
    armCom1();
    const platform::FarPointer saved = comm::module().ports[0].savedIrqVector.load();
    arrive("ab", 2);
    platform::outportb(kCom1 + 4, 0x03);  // so a second ARMPORT would show by writing it again
    char other[16];
    ARMCOM(0, other);
    EXPECT_EQ(reg(kCom1, 4), 0x03);
    EXPECT_EQ(comm::module().ports[0].savedIrqVector.load(), saved) << "not the driver's own routine";
    EXPECT_EQ(comm::module().ports[0].receive.start.load(), ring);
    EXPECT_EQ(BUFFERSTATUS(0) >> 16, 2) << "the ring and its bytes are kept";
}

TEST_F(ArmTest, DisarmvectMasksAndRestoresButLeavesTheModemLinesRaised) {
    const platform::FarPointer before = platform::getVector(kCom1Vector);
    armCom1();
    DISARMVECT(0);
    EXPECT_EQ(reg(kCom1, 4) & 0x03, 0x03) << "DTR and RTS still raised";
    EXPECT_EQ(reg(kCom1, 1), 0x01) << "the UART is left programmed";
    EXPECT_EQ(platform::pic().mask() & kIrq4, kIrq4);
    EXPECT_EQ(platform::getVector(kCom1Vector), before);
    EXPECT_EQ(comm::module().ports[0].savedIrqVector.load(), 0u);
    EXPECT_EQ(comm::module().ports[0].receiveOwner.load(), 0);

    // No more interrupts: bytes that come now wait in the UART, not in the ring.
    far.send("x");
    EXPECT_FALSE(eventually([&] { return waiting() > 0; }, 200));
    EXPECT_TRUE(MODEMSTATUS(0) & 0x80) << "the caller is still connected";
}

TEST_F(ArmTest, DisarmportQuietsTheUartAndDropsTheModemLines) {
    armCom1();
    DISARMCOM(0);
    EXPECT_EQ(reg(kCom1, 1), 0);
    EXPECT_EQ(reg(kCom1, 4), 0);
    EXPECT_EQ(comm::module().ports[0].receiveOwner.load(), -1);
    EXPECT_EQ(comm::module().ports[0].queueOwner.load(), -1);
    EXPECT_EQ(MODEMSTATUS(0) & 0x0F, 0) << "change bits cleared";
}

TEST_F(ArmTest, AnUnarmedPortHasNoLineAndSendsGoNowhere) {
    SETCOM(2400, 0, 1, 8, 2, 0);
    SENDBLOCK("lost", 4);
    EXPECT_EQ(MODEMSTATUS(0), 0) << "no carrier without a line";
    EXPECT_EQ(platform::comUart(0).line(), nullptr);
    armCom1();
    SENDBLOCK("kept", 4);
    EXPECT_EQ(far.receive(4), "kept");
}

}  // namespace
}  // namespace vandara::test
