// COMM, the serial-port driver: port table, line set-up, arming, the interrupt routine and receive
// ring, the transmit engine and queue, and the byte, block, line, status and check operations.
// Ports are 0 to 3 for COM1 to COM4. A buffer or text is passed with its declared length: a
// fixed-length string's `data` converts to the span, a constant arrives as a view of its own
// length.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/uart_registers.h"

namespace vandara {

// Line set-up.
void SETIRQ(int16_t irq1, int16_t irq2, int16_t irq3, int16_t irq4);
void SETPORT(int16_t base1, int16_t base2, int16_t base3, int16_t base4);
void SETCOMTIME(int16_t port, int16_t unit);
void SETCOM(int16_t rate, int16_t parity, int16_t stopBits, int16_t dataBits, int16_t timeout, int16_t port);
void SETDUPLEX(int16_t port, int16_t mode);

// Arming and disarming. The receive buffer must stay in place while the port is armed.
void ARMPORT(int16_t port);
void ARMVECT(int16_t port, std::span<char> buffer);
void ARMCOM(int16_t port, std::span<char> buffer);
void DISARMVECT(int16_t port);
void DISARMPORT(int16_t port);
void DISARMCOM(int16_t port);

// The transmit queue, drained by the timer tick.
void ARMTRAN(int16_t port, std::span<char> queue, int16_t bytesPerTick);
void DISARMTRAN(int16_t port);
void CLEARTRAN(int16_t port);
void SUSPENDTRAN(int16_t port);
void RESUMETRAN(int16_t port);

// Port I/O; the block and line operations act on the current port.
void USECOM(int16_t port);
void CLEARCOM(int16_t port);
void RECVBLOCK(std::span<char> buffer, int16_t count);
void RECVLINE(std::span<char> buffer, std::string_view terminator);
void PEEKBLOCK(std::span<char> buffer, int16_t count, int16_t& got);
void PEEKLINE(std::span<char> buffer, std::string_view terminator, int16_t& got, int16_t& found);
void SENDBLOCK(std::string_view block, int16_t count);
void SENDLINE(std::string_view text, std::string_view terminator);

// Status.
int32_t BUFFERSTATUS(int16_t port);
int32_t LINESTATUS(int16_t port);
int32_t MODEMSTATUS(int16_t port);
// Whether a modem status has the carrier-detect line up.
constexpr bool carrierPresent(int32_t modemStatus) { return (modemStatus & platform::modem::kCarrier) != 0; }
int32_t TRANSTATUS(int16_t port);
void ALERT_TERM(int16_t port, int16_t ticks);

// Checks over a text.
int32_t COMCHKSUM(std::string_view text);
int32_t COMCRC(std::string_view text, int16_t count);

}  // namespace vandara
