// Ring, line, modem and queue status, and the break.
#include "serial/comm.h"
#include "serial/comm_port_table.h"

namespace vandara {

using namespace comm;

int32_t BUFFERSTATUS(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return 0;
    const uint16_t state = p->receiveState.load();
    const uint16_t flags = p->receiveFlags.load();
    int32_t status = 0;
    if (flags & kTimedOut) status |= 0x01;
    if (state & kRingHasData) status |= 0x02;
    if ((flags & kReceiveOverflow) || (state & kRingOverflowed)) status |= 0x04;
    int32_t waiting = 0;
    if (state & kRingHasData) {
        const Ring& ring = p->receive;
        const char* read = ring.read.load();
        const char* write = ring.write.load();
        const char* start = ring.start.load();
        const char* end = ring.end.load();
        waiting = static_cast<int32_t>(write > read ? write - read : (write - start) + (end - read));
        // An empty ring is never half full, however small it is.
        if (waiting >= ((end - start) >> 1)) status |= 0x08;
    }
    p->receiveFlags.fetch_and(static_cast<uint16_t>(~(kTimedOut | kReceiveOverflow)));
    return waiting << 16 | status;
}

int32_t LINESTATUS(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return 0;
    const uint8_t status = in(*p, kLineStatus);
    platform::InterruptsOff off;
    const uint16_t taken = p->receiveFlags.fetch_and(static_cast<uint16_t>(~kLineErrorBits)) & kLineErrorBits;
    return status | taken;
}

int32_t MODEMSTATUS(int16_t port) {
    PortEntry* p = validPort(port);
    return p ? in(*p, kModemStatus) : 0;
}

int32_t TRANSTATUS(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return 0;
    if (p->queueOwner.load() == -1) return 1;
    module().busy.store(1);
    const int32_t queued = p->transmit.queued.load();
    int32_t status = p->transmitFlags.load();
    if (queued == 0) status |= 0x02;
    if (p->suspended.load() == -1) status |= 0x08;
    p->transmitFlags.store(0);
    module().busy.store(0);
    return queued << 16 | status;
}

void ALERT_TERM(int16_t port, int16_t ticks) {
    PortEntry* p = validPort(port);
    if (!p) return;
    const uint8_t lineControl = in(*p, kLineControl);
    out(*p, kLineControl, lineControl | platform::uart::kLcrBreak);
    const uint16_t noted = biosTicks();
    while (static_cast<uint16_t>(biosTicks() - noted) < static_cast<uint16_t>(ticks)) platform::haltUntilInterrupt(5);
    out(*p, kLineControl, lineControl & ~platform::uart::kLcrBreak);
}

}  // namespace vandara
