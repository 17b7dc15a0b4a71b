// I/O port space: byte reads and writes at I/O addresses, dispatched to the device models that
// decode them (the 8259 at 20h and 21h, an 8250 UART at each standard COM base).
#pragma once

#include <cstdint>
#include <vector>

namespace vandara::platform {

class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
};

class IoBus {
public:
    // Devices are attached once, before the bus is used.
    void attach(uint16_t first, uint16_t count, IoDevice& device);
    // An address no device decodes reads FFh, as a floating bus does; writes to it are lost.
    uint8_t in(uint16_t port) const;
    void out(uint16_t port, uint8_t value) const;

private:
    struct Range {
        uint16_t first;
        uint16_t count;
        IoDevice* device;
    };
    IoDevice* decode(uint16_t port) const;
    std::vector<Range> ranges_;
};

}  // namespace vandara::platform
