// The transmit engine: direct sends by polling the transmitter, and the optional queue that the
// timer tick drains.
#include <algorithm>
#include <cstring>

#include "platform/pc_hardware.h"
#include "serial/comm.h"
#include "serial/comm_port_table.h"

namespace vandara {

using namespace comm;

namespace {
// The holding register and the shift register empty.
constexpr uint8_t kTransmitterIdle = platform::uart::kLsrThrEmpty | platform::uart::kLsrTxEmpty;

// Queue operations run with the busy flag set, so the tick handler skips the queues meanwhile.
class Busy {
public:
    Busy() {
        platform::InterruptsOff off;
        module().busy.store(1);
    }
    ~Busy() { module().busy.store(0); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

void queue(PortEntry& p, const char* bytes, uint16_t count) {
    Busy busy;
    TransmitRing& ring = p.transmit;
    char* const start = ring.start.load();
    char* const end = ring.end.load();
    if ((end - start) - ring.queued.load() < count) {
        p.transmitFlags.fetch_or(kBlockRefused);
        return;
    }
    ring.queued.fetch_add(count);
    char* write = ring.write.load();
    const size_t first = std::min<size_t>(count, static_cast<size_t>(end - write));
    std::memcpy(write, bytes, first);
    std::memcpy(start, bytes + first, count - first);
    write += count;
    if (write >= end) write -= end - start;
    ring.write.store(write);
}
}  // namespace

void comm::sendLoop(PortEntry& p, bool direct) {
    TransmitRing& ring = p.transmit;
    int32_t count = ring.queued.load();
    if (p.queueOwner.load() != -1) count = std::min<int32_t>(count, p.bytesPerTick.load());
    const bool waitForCts = direct && p.duplex.load() == 0;
    for (int32_t i = 0; i < count; ++i) {
        if (waitForCts) {
            in(p, kModemStatus);
            while (!(in(p, kModemStatus) & platform::modem::kCts)) platform::haltUntilInterrupt(1);
        }
        while ((in(p, kLineStatus) & kTransmitterIdle) != kTransmitterIdle) {
            // each look at a busy transmitter waits a little for it
        }
        char* read = ring.read.load();
        const char byte = *read;
        ring.read.store(read + 1 == ring.end.load() ? ring.start.load() : read + 1);
        ring.queued.fetch_sub(1);
        out(p, kTransmitHolding, static_cast<uint8_t>(byte));
    }
}

void comm::transmit(const char* bytes, uint16_t count) {
    PortEntry& p = module().ports[static_cast<size_t>(module().currentPort.load())];
    if (p.queueOwner.load() != -1) {
        queue(p, bytes, count);
        return;
    }
    const bool half = p.duplex.load() == 0;
    if (half) out(p, kModemControl, kModemControlSending);
    TransmitRing& ring = p.transmit;
    char* const buffer = ring.buffer.load();
    char* const start = ring.start.load();
    char* const end = ring.end.load();
    char* const from = const_cast<char*>(bytes);  // only ever read
    ring.start.store(from);
    ring.read.store(from);
    ring.write.store(from);
    ring.end.store(from + count);
    ring.queued.store(count);
    sendLoop(p, true);
    ring.buffer.store(buffer);
    ring.start.store(start);
    ring.end.store(end);
    ring.read.store(start);
    ring.write.store(start);
    if (half) out(p, kModemControl, kModemControlIdle);
}

void comm::timerTickHandler() {
    Module& m = module();
    platform::callHandlerAt(m.savedTickVector.load());
    if (m.busy.load()) return;
    m.busy.store(1);
    platform::outportb(platform::Pic8259::kCommandPort, platform::Pic8259::kEndOfInterrupt);
    platform::enableInterrupts();
    for (PortEntry& p : m.ports)
        if (p.queueOwner.load() != -1 && p.suspended.load() != -1) sendLoop(p, false);
    m.busy.store(0);
}

void ARMTRAN(int16_t port, std::span<char> queueBuffer, int16_t bytesPerTick) {
    PortEntry* p = validPort(port);
    if (!p) return;
    Busy busy;
    p->queueOwner.store(port);
    setRing(p->transmit, queueBuffer);
    p->bytesPerTick.store(bytesPerTick);
    p->transmit.queued.store(0);
    p->transmitFlags.store(0);
    Module& m = module();
    if (m.savedTickVector.load() == 0) {
        m.savedTickVector.store(platform::getVector(platform::kTimerTickVector));
        platform::setVector(platform::kTimerTickVector, platform::handlerAddress(timerTickHandler));
    }
}

void DISARMTRAN(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return;
    Busy busy;
    p->queueOwner.store(-1);
    Module& m = module();
    const bool anyLeft =
        std::any_of(m.ports.begin(), m.ports.end(), [](const PortEntry& e) { return e.queueOwner.load() != -1; });
    if (!anyLeft && m.savedTickVector.load() != 0) {
        platform::setVector(platform::kTimerTickVector, m.savedTickVector.load());
        m.savedTickVector.store(0);
    }
}

void CLEARTRAN(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return;
    Busy busy;
    p->transmit.read.store(p->transmit.start.load());
    p->transmit.write.store(p->transmit.start.load());
    p->transmit.queued.store(0);
    p->transmitFlags.store(0);
}

void SUSPENDTRAN(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return;
    Busy busy;
    p->suspended.store(-1);
}

void RESUMETRAN(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return;
    Busy busy;
    p->suspended.store(static_cast<int16_t>(p->registers[kDivisorLow].load()));
}

}  // namespace vandara
