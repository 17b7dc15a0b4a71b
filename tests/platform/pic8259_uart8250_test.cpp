// The device models on their own: the 8259's edge-triggered requests, mask, priority and end of
// interrupt; the 8250's registers with no line behind it, using its loopback mode as the wire.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pic8259.h"
#include "platform/uart8250.h"

namespace vandara::platform {
namespace {

class PicTest : public ::testing::Test {
protected:
    PicTest() {
        pic.connect(3, [this] { return line3; });
        pic.connect(4, [this] { return line4a || line4b; });
        pic.write(Pic8259::kMaskPort, 0x00);
    }
    Pic8259 pic;
    bool line3 = false, line4a = false, line4b = false;
};

TEST_F(PicTest, ARequestLatchesOnARisingEdgeOnly) {
    line4a = true;
    pic.update(4);
    pic.update(4);
    EXPECT_EQ(pic.acknowledge(), 4);
    pic.write(Pic8259::kCommandPort, Pic8259::kEndOfInterrupt);
    EXPECT_EQ(pic.acknowledge(), std::nullopt) << "the line stayed high: no second request";
    line4b = true;
    pic.update(4);
    EXPECT_EQ(pic.acknowledge(), std::nullopt) << "a shared line already high shows no edge";
    line4a = line4b = false;
    pic.update(4);
    line4b = true;
    pic.update(4);
    EXPECT_EQ(pic.acknowledge(), 4);
}

TEST_F(PicTest, AMaskedRequestWaitsForTheUnmask) {
    pic.write(Pic8259::kMaskPort, 0x10);
    line4a = true;
    pic.update(4);
    EXPECT_EQ(pic.acknowledge(), std::nullopt);
    EXPECT_EQ(pic.read(Pic8259::kCommandPort) & 0x10, 0x10) << "it is in the request register";
    pic.write(Pic8259::kMaskPort, 0x00);
    EXPECT_EQ(pic.acknowledge(), 4);
}

TEST_F(PicTest, InServiceHoldsOffItselfAndLowerPriorityUntilTheEndOfInterrupt) {
    line3 = true;
    pic.update(3);
    line4a = true;
    pic.update(4);
    EXPECT_EQ(pic.acknowledge(), 3) << "IRQ 3 before IRQ 4";
    EXPECT_EQ(pic.acknowledge(), std::nullopt);
    EXPECT_EQ(pic.inService(), 0x08);
    pic.write(Pic8259::kCommandPort, Pic8259::kEndOfInterrupt);
    EXPECT_EQ(pic.acknowledge(), 4);
    pic.write(Pic8259::kCommandPort, Pic8259::kEndOfInterrupt);
    EXPECT_EQ(pic.inService(), 0);
}

// The UART stands alone on a setting of its own, as COM4's is (nothing else here reads it), with no
// line unless the test names one.
class UartTest : public ::testing::Test {
protected:
    static constexpr uint16_t kBase = 0x3F8;
    UartTest() : uart(kBase, 4, pic, "VANDARA_COM4", "none") {
        unsetenv("VANDARA_COM4");
        pic.connect(4, [this] { return uart.interruptLine(); });
        pic.write(Pic8259::kMaskPort, 0x00);
    }
    uint8_t in(int offset) { return uart.read(static_cast<uint16_t>(kBase + offset)); }
    void out(int offset, uint8_t value) { uart.write(static_cast<uint16_t>(kBase + offset), value); }

    Pic8259 pic;
    Uart8250 uart;
};

TEST_F(UartTest, TheDivisorLatchSitsBehindDlab) {
    out(3, 0x80);
    out(0, 0x34);
    out(1, 0x12);
    out(3, 0x03);
    out(1, 0x05);
    EXPECT_EQ(in(1), 0x05) << "interrupt enable, not the latch";
    out(3, 0x83);
    EXPECT_EQ(in(0), 0x34);
    EXPECT_EQ(in(1), 0x12);
    out(7, 0x5A);
    EXPECT_EQ(in(7), 0x5A);
}

TEST_F(UartTest, ReceivedDataRaisesTheInterruptOnlyWithIerAndOut2) {
    uart.receive('a');
    EXPECT_FALSE(uart.interruptLine());
    out(1, 0x01);
    EXPECT_FALSE(uart.interruptLine()) << "OUT2 gates the line";
    out(4, 0x08);
    EXPECT_TRUE(uart.interruptLine());
    EXPECT_EQ(in(2), 0x04);
    EXPECT_EQ(in(5) & 0x01, 0x01);
    EXPECT_EQ(in(0), 'a');
    EXPECT_FALSE(uart.interruptLine());
    EXPECT_EQ(in(2), 0x01);
    EXPECT_EQ(pic.acknowledge(), 4);
}

TEST_F(UartTest, LineErrorsShowOnceAndTakePriority) {
    out(1, 0x05);
    out(4, 0x08);
    uart.receive('x', 0x08);
    uart.receive('y');  // overrun: x is lost
    EXPECT_EQ(in(2), 0x06);
    EXPECT_EQ(in(5) & 0x1F, 0x0B) << "data ready, overrun, framing";
    EXPECT_EQ(in(5) & 0x1E, 0);
    EXPECT_EQ(in(2), 0x04);
    EXPECT_EQ(in(0), 'y');
}

TEST_F(UartTest, WithoutALineTheTransmitterIsAlwaysEmptyAndThereIsNoCarrier) {
    out(4, 0x0B);  // raising DTR opens the line: "none" has nothing behind it
    EXPECT_EQ(uart.line(), nullptr);
    EXPECT_EQ(uart.lineError(), "");
    out(0, 'z');
    EXPECT_EQ(in(5) & 0x60, 0x60);
    EXPECT_EQ(in(6), 0x00);
}

TEST_F(UartTest, LoopbackReturnsSentBytesAndModemOutputs) {
    out(4, 0x10 | 0x0B);  // loopback, DTR, RTS, OUT2
    EXPECT_EQ(in(6), 0xB0 | 0x0B) << "CTS, DSR, carrier and their change bits";
    EXPECT_EQ(in(6), 0xB0);
    out(0, 'q');
    EXPECT_EQ(in(5) & 0x01, 0x01);
    EXPECT_EQ(in(0), 'q');
    out(4, 0x10);
    EXPECT_EQ(in(6), 0x0B) << "the lines fell";
}

TEST_F(UartTest, ThrEmptyInterruptIsClearedByReadingItsIdentification) {
    out(4, 0x08);
    out(1, 0x02);
    EXPECT_TRUE(uart.interruptLine());
    EXPECT_EQ(in(2), 0x02);
    EXPECT_EQ(in(2), 0x01);
    out(0, 'w');
    EXPECT_EQ(in(2), 0x02) << "empty again after the byte went";
}

TEST_F(UartTest, ALineThatCannotBeOpenedIsReported) {
    setenv("VANDARA_COM4", "fd:nothing", 1);
    out(4, 0x01);
    unsetenv("VANDARA_COM4");
    EXPECT_EQ(uart.line(), nullptr);
    EXPECT_EQ(uart.lineError().substr(0, 12), "fd:nothing: ") << uart.lineError();
    EXPECT_EQ(in(6) & 0x80, 0);
}

}  // namespace
}  // namespace vandara::platform
