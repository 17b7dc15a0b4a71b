// The master 8259 interrupt controller at I/O ports 20h and 21h: the interrupt mask register, the
// request and in-service registers, edge-triggered request lines and the non-specific end of
// interrupt.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/io_bus.h"

namespace vandara::platform {

class Pic8259 : public IoDevice {
public:
    static constexpr uint16_t kCommandPort = 0x20;
    static constexpr uint16_t kMaskPort = 0x21;
    static constexpr uint8_t kEndOfInterrupt = 0x20;
    static constexpr uint8_t kVectorBase = 8;   // IRQ n arrives as interrupt 8 + n
    static constexpr uint8_t kBootMask = 0xB8;  // IRQ 3, 4, 5 and 7 masked, as a BIOS leaves it

    Pic8259();

    // Port 20h reads the request register and takes an end of interrupt; 21h is the mask.
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    // A device's request line: the function gives its level; update() samples it, and a rising
    // edge on any device of the line latches a request.
    void connect(int irq, std::function<bool()> level);
    void update(int irq);

    // The interrupt thread: the highest-priority request that is unmasked and not held off by
    // one in service, now marked in service; nothing when none is.
    std::optional<int> acknowledge();

    uint8_t mask() const;
    uint8_t inService() const;
    void reset();

private:
    bool lineLevel(int irq) const;

    mutable std::mutex lock_;
    std::array<std::vector<std::function<bool()>>, 8> sources_;
    uint8_t imr_ = kBootMask;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t levels_ = 0;  // last sampled level of each line, for edge detection
};

}  // namespace vandara::platform
