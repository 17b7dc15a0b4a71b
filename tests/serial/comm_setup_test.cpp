// Line set-up: SETCOM's line control and divisor, its failure rule, the time-out conversion,
// SETIRQ, SETPORT, and the ports that every operation ignores.
#include <vector>

#include "support/comm_fixture.h"

namespace vandara::test {
namespace {

constexpr uint16_t kCom1 = 0x3F8;

uint16_t divisorOf(uint16_t base) {
    const uint8_t lcr = platform::inportb(base + 3);
    platform::outportb(base + 3, lcr | 0x80);
    const uint16_t divisor = static_cast<uint16_t>(platform::inportb(base + 1) << 8 | platform::inportb(base));
    platform::outportb(base + 3, lcr);
    return divisor;
}

using SetupTest = CommTest;

struct LineCase {
    int16_t rate, parity, stopBits, dataBits;
    uint8_t lineControl;
    uint16_t divisor;
};

TEST_F(SetupTest, SetcomWritesTheLineControlAndDivisor) {
    const std::vector<LineCase> cases = {
        {2400, 1, 1, 7, 0x1A, 48},  // 7 data bits, even parity
        {9600, 0, 2, 8, 0x07, 12},  // 8 data bits, 2 stop bits
        {1200, 2, 1, 8, 0x0B, 96},  // odd parity
        {384, 0, 1, 8, 0x03, 3},    // 38400 bit/s
        {576, 0, 1, 8, 0x03, 2},    // 57600 bit/s
        {1152, 0, 1, 8, 0x03, 1},   // 115200 bit/s
        {0, 0, 1, 8, 0x03, 0},      // a line without a speed
        {110, 0, 0, 8, 0x03, 1047}, // stop bits 0 count as one
        {50, 0, 1, 8, 0x03, 2304},  // a divisor with a high byte
    };
    for (const LineCase& c : cases) {
        SETCOM(c.rate, c.parity, c.stopBits, c.dataBits, 2, 0);
        EXPECT_EQ(reg(kCom1, 3), c.lineControl) << "rate " << c.rate;
        EXPECT_EQ(divisorOf(kCom1), c.divisor) << "rate " << c.rate;
    }
}

struct RefusedCase {
    const char* what;
    int16_t rate, parity, stopBits, dataBits;
    uint16_t divisorAfter;  // the divisor written before the bad value, or the earlier one
};

TEST_F(SetupTest, SetcomStopsAtABadValueWithTheDivisorLatchSelected) {
    const std::vector<RefusedCase> cases = {
        {"38400 is not a code", static_cast<int16_t>(38400), 0, 1, 8, 12},
        {"57600 is not a code", static_cast<int16_t>(57600), 0, 1, 8, 12},
        {"unknown rate", 14400, 0, 1, 8, 12},
        {"6 data bits", 2400, 0, 1, 6, 48},
        {"3 stop bits", 2400, 0, 3, 8, 48},
        {"negative stop bits", 2400, 0, -1, 8, 48},
        {"parity 3", 2400, 3, 1, 8, 48},
    };
    for (const RefusedCase& c : cases) {
        SETCOM(9600, 0, 1, 8, 2, 0);
        SETCOM(c.rate, c.parity, c.stopBits, c.dataBits, 2, 0);
        EXPECT_EQ(reg(kCom1, 3), 0x80) << c.what;
        EXPECT_EQ(divisorOf(kCom1), c.divisorAfter) << c.what;
    }
}

struct TimeoutCase {
    int16_t unit, given;
    uint16_t ticks;
};

TEST_F(SetupTest, TimeoutIsConvertedFromSecondsUnlessTheUnitIsTicks) {
    const std::vector<TimeoutCase> cases = {
        {1, 1, 18}, {1, 2, 36}, {1, 3, 55}, {1, 59, 1074}, {1, 100, 1074}, {1, 0, 0},
        {0, 2, 2},  {0, 100, 100}, {5, 3, 55},
    };
    for (const TimeoutCase& c : cases) {
        SETCOMTIME(0, c.unit);
        SETCOM(2400, 0, 1, 8, c.given, 0);
        EXPECT_EQ(comm::module().ports[0].receiveTimeout.load(), c.ticks) << "unit " << c.unit << ", " << c.given;
    }
}

TEST_F(SetupTest, TimeoutIsStoredEvenWhenTheSetUpFails) {
    SETCOMTIME(0, 1);
    SETCOM(38400, 0, 1, 8, 3, 0);
    EXPECT_EQ(comm::module().ports[0].receiveTimeout.load(), 55);
}

TEST_F(SetupTest, SetirqTakesOnlyLinesTwoToSeven) {
    SETIRQ(1, 8, 5, 0);
    std::vector<int16_t> irqs;
    for (const auto& p : comm::module().ports) irqs.push_back(p.irq.load());
    EXPECT_EQ(irqs, (std::vector<int16_t>{4, 3, 5, 3}));
}

TEST_F(SetupTest, SetportMovesOnlyThePortsGivenABase) {
    SETPORT(0, 0, 0x2E8, 0);
    const std::vector<uint16_t> com3 = {0x2E8, 0x2E9, 0x2E8, 0x2E8, 0x2E9, 0x2EA, 0x2EB, 0x2EC, 0x2ED, 0x2EE};
    std::vector<uint16_t> got;
    for (const auto& r : comm::module().ports[2].registers) got.push_back(r.load());
    EXPECT_EQ(got, com3);
    EXPECT_EQ(comm::module().ports[0].registers[comm::kLineStatus].load(), 0x3FD);
    EXPECT_EQ(comm::module().ports[1].registers[comm::kDivisorLow].load(), 0x2F8);
    EXPECT_EQ(comm::module().ports[3].registers[comm::kDivisorLow].load(), 0x2E8);
}

TEST_F(SetupTest, InvalidPortsAreIgnoredByEveryOperation) {
    comm::setBase(comm::module().ports[1], 0);  // COM2 with no base address
    for (int16_t port : {int16_t{4}, int16_t{-1}, int16_t{1}}) {
        SCOPED_TRACE(port);
        SETCOMTIME(port, 0);
        SETCOM(2400, 0, 1, 8, 7, port);
        SETDUPLEX(port, 0);
        ARMCOM(port, ring);
        ARMTRAN(port, ring, 1);
        SUSPENDTRAN(port);
        USECOM(port);
        CLEARCOM(port);
        ALERT_TERM(port, 1000);  // would hold the test for a minute if it ran
        EXPECT_EQ(BUFFERSTATUS(port), 0);
        EXPECT_EQ(LINESTATUS(port), 0);
        EXPECT_EQ(MODEMSTATUS(port), 0);
        EXPECT_EQ(TRANSTATUS(port), 0);
    }
    EXPECT_EQ(comm::module().currentPort.load(), 0);
    const comm::PortEntry& com2 = comm::module().ports[1];
    EXPECT_EQ(com2.timeoutUnit.load(), 1);
    EXPECT_EQ(com2.receiveTimeout.load(), 18);
    EXPECT_EQ(com2.duplex.load(), 1);
    EXPECT_EQ(com2.receiveOwner.load(), -1);
    EXPECT_EQ(com2.queueOwner.load(), -1);
    EXPECT_EQ(com2.savedIrqVector.load(), 0u);
    EXPECT_EQ(reg(0x2F8, 3), 0) << "COM2's UART untouched";
    EXPECT_EQ(reg(0x2F8, 4), 0);
    EXPECT_EQ(platform::pic().mask(), platform::Pic8259::kBootMask);
}

}  // namespace
}  // namespace vandara::test
