// Arming and disarming a port, and the one interrupt routine that serves every armed port.
#include "platform/pc_hardware.h"
#include "serial/comm.h"
#include "serial/comm_port_table.h"

namespace vandara {

using namespace comm;

namespace {
constexpr uint16_t kMaskRegister = 0x21;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kIrqVectorBase = 8;

uint8_t irqBit(const PortEntry& p) { return static_cast<uint8_t>(1u << p.irq.load()); }
uint8_t irqVector(const PortEntry& p) { return static_cast<uint8_t>(kIrqVectorBase + p.irq.load()); }

// One byte from the port's UART into its ring, if one is waiting.
void serve(PortEntry& p) {
    in(p, kInterruptId);
    const uint8_t status = in(p, kLineStatus);
    if (!(status & 0x01)) return;
    p.receiveFlags.fetch_or(status & kLineErrorBits);
    const char byte = static_cast<char>(in(p, kReceiveBuffer));
    char* const write = p.receive.write.load();
    char* const start = p.receive.start.load();
    char* const end = p.receive.end.load();
    const bool full = write == p.receive.read.load() && (p.receiveState.load() & kRingHasData);
    if (full || start == end) {  // a buffer of no length can hold nothing
        p.receiveState.fetch_or(kRingOverflowed);
        p.receiveFlags.fetch_or(kReceiveOverflow);
        return;
    }
    *write = byte;
    p.receive.write.store(write + 1 == end ? start : write + 1);
    p.receiveState.store(kRingHasData);
}
}  // namespace

void comm::interruptRoutine() {
    Module& m = module();
    m.busy.store(1);
    for (PortEntry& p : m.ports)
        if (p.receiveOwner.load() != -1) serve(p);
    platform::outportb(kPicCommand, kEndOfInterrupt);
    m.busy.store(0);
    platform::enableInterrupts();
}

void ARMPORT(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p || p->receiveOwner.load() != -1) return;
    out(*p, kLineControl, in(*p, kLineControl) & 0x7F);
    in(*p, kModemControl);
    out(*p, kModemControl, p->duplex.load() != 0 ? 0x0B : 0x09);
    in(*p, kInterruptEnable);
    out(*p, kInterruptEnable, 0x01);
    in(*p, kReceiveBuffer);  // a stale byte
}

void ARMVECT(int16_t port, std::span<char> buffer) {
    PortEntry* p = validPort(port);
    if (!p || p->savedIrqVector.load() != 0) return;
    setRing(p->receive, buffer);
    p->receiveState.store(0);
    p->receiveFlags.store(0);
    p->receiveOwner.store(port);

    platform::InterruptsOff off;
    platform::outportb(kMaskRegister, platform::inportb(kMaskRegister) & ~irqBit(*p));
    p->savedIrqVector.store(platform::getVector(irqVector(*p)));
    platform::setVector(irqVector(*p), platform::handlerAddress(interruptRoutine));
}

void ARMCOM(int16_t port, std::span<char> buffer) {
    ARMPORT(port);
    ARMVECT(port, buffer);
}

void DISARMVECT(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p || p->savedIrqVector.load() == 0) return;
    platform::InterruptsOff off;
    platform::outportb(kMaskRegister, platform::inportb(kMaskRegister) | irqBit(*p));
    platform::setVector(irqVector(*p), p->savedIrqVector.load());
    p->savedIrqVector.store(0);
}

void DISARMPORT(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p || p->receiveOwner.load() == -1) return;
    p->receiveOwner.store(-1);
    p->queueOwner.store(-1);
    platform::InterruptsOff off;
    out(*p, kInterruptEnable, 0);
    out(*p, kModemControl, 0);
    out(*p, kLineStatus, 0x60);
    out(*p, kModemStatus, in(*p, kModemStatus) & 0xF0);
}

void DISARMCOM(int16_t port) {
    DISARMVECT(port);
    DISARMPORT(port);
}

}  // namespace vandara
