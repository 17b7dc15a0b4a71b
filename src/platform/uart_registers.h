// The 8250 UART's registers and their bits, as the serial driver programs them and the UART's
// model answers them.
#pragma once

#include <cstdint>

namespace vandara::platform {

namespace uart {
// Register offsets from the base.
constexpr uint16_t kData = 0;          // RBR / THR, divisor latch low with DLAB
constexpr uint16_t kIntEnable = 1;     // IER, divisor latch high with DLAB
constexpr uint16_t kIntId = 2;         // IIR (reads), FIFO control (writes, absent on an 8250)
constexpr uint16_t kLineControl = 3;   // LCR
constexpr uint16_t kModemControl = 4;  // MCR
constexpr uint16_t kLineStatus = 5;    // LSR
constexpr uint16_t kModemStatus = 6;   // MSR
constexpr uint16_t kScratch = 7;

constexpr uint8_t kIerReceive = 0x01;
constexpr uint8_t kIerTransmit = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerBits = 0x0F;

// What the IIR reads, by the pending interrupt of highest priority.
constexpr uint8_t kIidLineStatus = 0x06;
constexpr uint8_t kIidReceive = 0x04;
constexpr uint8_t kIidTransmit = 0x02;
constexpr uint8_t kIidModemStatus = 0x00;
constexpr uint8_t kIidNone = 0x01;

constexpr uint8_t kLcrWordLength = 0x03;  // 5 + n data bits
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityOn = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrParityBits = 0x38;  // on, even and stick
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDlab = 0x80;

constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;  // gates the interrupt line to the 8259 on a PC
constexpr uint8_t kMcrLoop = 0x10;
constexpr uint8_t kMcrBits = 0x1F;

constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrErrors = 0x1E;  // overrun, parity, framing, break
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTxEmpty = 0x40;

// The MSR's change bits; its upper four bits are the modem lines below.
constexpr uint8_t kMsrCtsChanged = 0x01;
constexpr uint8_t kMsrDsrChanged = 0x02;
constexpr uint8_t kMsrRingEnded = 0x04;
constexpr uint8_t kMsrCarrierChanged = 0x08;
constexpr uint8_t kMsrChanges = 0x0F;
constexpr uint8_t kMsrLines = 0xF0;

constexpr uint32_t kClockDivisor = 115200;  // 1.8432 MHz / 16
}  // namespace uart

// Modem status lines in the bit positions of the UART's modem status register.
namespace modem {
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kRing = 0x40;
constexpr uint8_t kCarrier = 0x80;
}  // namespace modem

}  // namespace vandara::platform
