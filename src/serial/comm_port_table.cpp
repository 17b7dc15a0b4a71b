// The port table and the driver's reach into the platform: I/O ports and the tick count.
#include "serial/comm_port_table.h"

#include "platform/clock.h"
#include "platform/pc_hardware.h"

namespace vandara::comm {

namespace {

void clearRing(Ring& ring) {
    for (auto* field : {&ring.read, &ring.write, &ring.buffer, &ring.start, &ring.end}) field->store(nullptr);
}

Module& createModule() {
    static Module instance;
    return instance;
}

struct Initialised {
    Initialised() { resetModule(); }
};
}  // namespace

Module& module() {
    static Initialised once;
    return createModule();
}

PortEntry* validPort(int16_t port) {
    if (static_cast<uint16_t>(port) > 3) return nullptr;
    PortEntry& entry = module().ports[static_cast<size_t>(port)];
    return entry.registers[kDivisorLow].load() == 0 ? nullptr : &entry;
}

void setRing(Ring& ring, std::span<char> buffer) {
    ring.buffer.store(buffer.data());
    ring.start.store(buffer.data());
    ring.end.store(buffer.data() + buffer.size());
    ring.read.store(buffer.data());
    ring.write.store(buffer.data());
}

void setBase(PortEntry& entry, uint16_t base) {
    namespace uart = platform::uart;
    static constexpr std::array<uint16_t, kRegisterCount> kOffsets = {
        uart::kData,  uart::kIntEnable,   uart::kData,         uart::kData,       uart::kIntEnable,
        uart::kIntId, uart::kLineControl, uart::kModemControl, uart::kLineStatus, uart::kModemStatus};
    for (int role = 0; role < kRegisterCount; ++role)
        entry.registers[role].store(static_cast<uint16_t>(base + kOffsets[role]));
}

void resetModule() {
    Module& m = createModule();
    for (int i = 0; i < kPorts; ++i) {
        PortEntry& p = m.ports[i];
        p.savedIrqVector.store(0);
        p.receiveOwner.store(-1);
        p.queueOwner.store(-1);
        p.irq.store(static_cast<int16_t>(platform::kComIrqs[static_cast<size_t>(i)]));
        setBase(p, platform::kComBases[static_cast<size_t>(i)]);
        p.duplex.store(1);
        p.timeoutUnit.store(1);
        p.receiveTimeout.store(18);
        clearRing(p.receive);
        clearRing(p.transmit);
        p.transmit.queued.store(0);
        p.bytesPerTick.store(1);
        p.suspended.store(0);
        p.transmitFlags.store(0);
        p.receiveState.store(0);
        p.receiveFlags.store(0);
    }
    m.savedTickVector.store(0);
    m.currentPort.store(0);
    m.busy.store(0);
}

uint8_t in(const PortEntry& entry, Register role) { return platform::inportb(entry.registers[role].load()); }

void out(const PortEntry& entry, Register role, uint8_t value) {
    platform::outportb(entry.registers[role].load(), value);
}

uint16_t biosTicks() {
    platform::InterruptsOff off;
    return static_cast<uint16_t>(platform::clock().ticks());
}

}  // namespace vandara::comm
