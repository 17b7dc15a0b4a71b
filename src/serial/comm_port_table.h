// The driver's port table and module-wide fields. Everything the interrupt routine or the timer
// tick also touches is atomic: they run on the interrupt thread, between any two steps of the
// foreground.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/interrupts.h"
#include "platform/pc_hardware.h"

namespace vandara::comm {

// Register roles, in the order the table keeps their addresses.
enum Register : int {
    kDivisorLow,
    kDivisorHigh,
    kReceiveBuffer,
    kTransmitHolding,
    kInterruptEnable,
    kInterruptId,
    kLineControl,
    kModemControl,
    kLineStatus,
    kModemStatus,
    kRegisterCount
};

constexpr int kPorts = platform::kComPorts;

// Ring positions are addresses in the caller's buffer.
struct Ring {
    std::atomic<char*> read{nullptr};
    std::atomic<char*> write{nullptr};
    std::atomic<char*> buffer{nullptr};
    std::atomic<char*> start{nullptr};
    std::atomic<char*> end{nullptr};
};

struct TransmitRing : Ring {
    std::atomic<int32_t> queued{0};
};

struct PortEntry {
    std::atomic<platform::FarPointer> savedIrqVector{0};
    std::atomic<int16_t> receiveOwner{-1};
    std::atomic<int16_t> queueOwner{-1};
    std::atomic<int16_t> irq{0};
    std::array<std::atomic<uint16_t>, kRegisterCount> registers{};
    std::atomic<int16_t> duplex{1};
    std::atomic<int16_t> timeoutUnit{1};
    std::atomic<uint16_t> receiveTimeout{18};
    Ring receive;
    TransmitRing transmit;
    std::atomic<int16_t> bytesPerTick{1};
    std::atomic<int16_t> suspended{0};
    std::atomic<uint16_t> transmitFlags{0};
    std::atomic<uint16_t> receiveState{0};
    std::atomic<uint16_t> receiveFlags{0};
};

struct Module {
    std::array<PortEntry, kPorts> ports;
    std::atomic<platform::FarPointer> savedTickVector{0};
    std::atomic<int16_t> currentPort{0};
    std::atomic<uint8_t> busy{0};
};

// Receive state bits.
constexpr uint16_t kRingHasData = 0x01;
constexpr uint16_t kRingOverflowed = 0x02;
// Receive flag bits.
constexpr uint16_t kTimedOut = 0x01;
constexpr uint16_t kLineErrorBits = platform::uart::kLsrErrors;  // as the line status has them
constexpr uint16_t kReceiveOverflow = 0x20;
// Transmit flag bit.
constexpr uint16_t kBlockRefused = 0x04;
// Modem control as the driver leaves it: DTR and OUT2, the interrupt gate; RTS too while a
// half-duplex line sends, and always on a full-duplex one.
constexpr uint8_t kModemControlIdle = platform::uart::kMcrDtr | platform::uart::kMcrOut2;
constexpr uint8_t kModemControlSending = kModemControlIdle | platform::uart::kMcrRts;

Module& module();

// The port's entry when the number is valid (at most 3 compared unsigned, base not 0), else null.
PortEntry* validPort(int16_t port);

// Lays the ring over the buffer, empty.
void setRing(Ring& ring, std::span<char> buffer);

// Sets all ten register addresses from a base.
void setBase(PortEntry& entry, uint16_t base);

// The tables as the program starts: COM1 to COM4 at their standard bases and IRQs, nothing armed.
void resetModule();

// One byte of I/O through a register of the port.
uint8_t in(const PortEntry& entry, Register role);
void out(const PortEntry& entry, Register role, uint8_t value);

// The low 16 bits of the BIOS tick count, read with interrupts disabled.
uint16_t biosTicks();

// The interrupt routine and the timer-tick handler, as installed in the vectors.
void interruptRoutine();
void timerTickHandler();

// Sends what the port's transmit ring holds (at most its bytes per tick when queued).
void sendLoop(PortEntry& entry, bool direct);

// The internal entry that SENDBLOCK and SENDLINE use: count bytes on the current port.
void transmit(const char* bytes, uint16_t count);

}  // namespace vandara::comm
