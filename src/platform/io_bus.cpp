// Address decoding over a short list of ranges.
#include "platform/io_bus.h"

namespace vandara::platform {

void IoBus::attach(uint16_t first, uint16_t count, IoDevice& device) { ranges_.push_back({first, count, &device}); }

IoDevice* IoBus::decode(uint16_t port) const {
    for (const Range& r : ranges_)
        if (port >= r.first && port - r.first < r.count) return r.device;
    return nullptr;
}

uint8_t IoBus::in(uint16_t port) const {
    IoDevice* device = decode(port);
    return device ? device->read(port) : 0xFF;
}

void IoBus::out(uint16_t port, uint8_t value) const {
    if (IoDevice* device = decode(port)) device->write(port, value);
}

}  // namespace vandara::platform
