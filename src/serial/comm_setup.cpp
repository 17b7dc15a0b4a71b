// Line set-up: IRQ lines and base addresses, the time-out unit, SETCOM and the duplex mode.
#include <array>

#include "serial/comm.h"
#include "serial/comm_port_table.h"

namespace vandara {

using namespace comm;

namespace {
struct BaudRow {
    int16_t code;  // 38400 bit/s and up are in hundreds (384, 576, 1152): they do not fit the argument
    uint16_t divisor;
};
// Code 0 is a line without a speed (a socket): divisor 0, and nothing paces its bytes.
constexpr std::array<BaudRow, 19> kBaudTable = {{
    {1152, 1},  {576, 2},    {384, 3},   {19200, 6}, {9600, 12}, {7200, 16}, {4800, 24},
    {3600, 32}, {2400, 48},  {2000, 58}, {1800, 64}, {1200, 96}, {600, 192}, {300, 384},
    {150, 768}, {110, 1047}, {75, 1536}, {50, 2304}, {0, 0},
}};

namespace uart = platform::uart;
constexpr uint16_t kMaxTimeoutSeconds = 59;

// s x 18.2, rounded to the nearest tick.
uint16_t secondsToTicks(uint16_t seconds) {
    if (seconds > kMaxTimeoutSeconds) seconds = kMaxTimeoutSeconds;
    return static_cast<uint16_t>(18 * seconds + seconds / 5 + (seconds % 5 > 2 ? 1 : 0));
}
}  // namespace

void SETIRQ(int16_t irq1, int16_t irq2, int16_t irq3, int16_t irq4) {
    const std::array<int16_t, kPorts> irqs = {irq1, irq2, irq3, irq4};
    for (int i = 0; i < kPorts; ++i)
        if (irqs[i] >= 2 && irqs[i] <= 7) module().ports[i].irq.store(irqs[i]);
}

void SETPORT(int16_t base1, int16_t base2, int16_t base3, int16_t base4) {
    const std::array<int16_t, kPorts> bases = {base1, base2, base3, base4};
    for (int i = 0; i < kPorts; ++i)
        if (bases[i] != 0) setBase(module().ports[i], static_cast<uint16_t>(bases[i]));
}

void SETCOMTIME(int16_t port, int16_t unit) {
    if (PortEntry* p = validPort(port)) p->timeoutUnit.store(unit);
}

void SETCOM(int16_t rate, int16_t parity, int16_t stopBits, int16_t dataBits, int16_t timeout, int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return;
    const uint16_t value = static_cast<uint16_t>(timeout);
    p->receiveTimeout.store(p->timeoutUnit.load() != 0 ? secondsToTicks(value) : value);

    out(*p, kLineControl, uart::kLcrDlab);
    const BaudRow* row = nullptr;
    for (const BaudRow& r : kBaudTable)
        if (r.code == rate) row = &r;
    if (!row) return;
    out(*p, kDivisorLow, static_cast<uint8_t>(row->divisor & 0xFF));
    out(*p, kDivisorHigh, static_cast<uint8_t>(row->divisor >> 8));

    if (dataBits != 7 && dataBits != 8) return;
    uint8_t lineControl = static_cast<uint8_t>(dataBits - 5);
    if (static_cast<uint16_t>(stopBits) > 2) return;
    if (stopBits == 2) lineControl |= uart::kLcrTwoStopBits;
    switch (static_cast<uint16_t>(parity)) {
        case 0: break;
        case 1: lineControl |= uart::kLcrParityOn | uart::kLcrEvenParity; break;
        case 2: lineControl |= uart::kLcrParityOn; break;
        default: return;
    }
    out(*p, kLineControl, lineControl);
}

void SETDUPLEX(int16_t port, int16_t mode) {
    if (PortEntry* p = validPort(port)) p->duplex.store(mode);
}

}  // namespace vandara
