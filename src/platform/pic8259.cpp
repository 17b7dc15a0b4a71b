// Requests latch on rising edges (the PC runs the 8259 edge-triggered), so a UART whose line stays
// high after its handler does not interrupt again until the line falls and rises.
#include "platform/pic8259.h"

#include "platform/wake.h"

namespace vandara::platform {

Pic8259::Pic8259() = default;

uint8_t Pic8259::read(uint16_t port) {
    std::lock_guard guard(lock_);
    return port == kMaskPort ? imr_ : irr_;
}

void Pic8259::write(uint16_t port, uint8_t value) {
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        if (port == kMaskPort) {
            wake = (imr_ & ~value & irr_) != 0;  // a waiting request just got through
            imr_ = value;
        } else if (value == kEndOfInterrupt && isr_ != 0) {
            isr_ &= static_cast<uint8_t>(isr_ - 1);  // clears the lowest set bit: the highest priority
            wake = irr_ != 0;
        }
    }
    if (wake) wakeInterrupts();
}

void Pic8259::connect(int irq, std::function<bool()> level) {
    std::lock_guard guard(lock_);
    sources_[irq].push_back(std::move(level));
}

bool Pic8259::lineLevel(int irq) const {
    for (const auto& source : sources_[irq])
        if (source()) return true;
    return false;
}

void Pic8259::update(int irq) {
    bool raised = false;
    {
        std::lock_guard guard(lock_);
        const uint8_t bit = static_cast<uint8_t>(1u << irq);
        const bool level = lineLevel(irq);
        if (level && !(levels_ & bit)) {
            irr_ |= bit;
            raised = !(imr_ & bit);
        }
        levels_ = level ? (levels_ | bit) : (levels_ & ~bit);
    }
    if (raised) wakeInterrupts();
}

std::optional<int> Pic8259::acknowledge() {
    std::lock_guard guard(lock_);
    for (int irq = 0; irq < 8; ++irq) {
        const uint8_t bit = static_cast<uint8_t>(1u << irq);
        if (isr_ & bit) return std::nullopt;  // it and everything below it wait for its end
        if ((irr_ & bit) && !(imr_ & bit)) {
            irr_ &= static_cast<uint8_t>(~bit);
            isr_ |= bit;
            return irq;
        }
    }
    return std::nullopt;
}

uint8_t Pic8259::mask() const {
    std::lock_guard guard(lock_);
    return imr_;
}

uint8_t Pic8259::inService() const {
    std::lock_guard guard(lock_);
    return isr_;
}

void Pic8259::reset() {
    std::lock_guard guard(lock_);
    imr_ = kBootMask;
    irr_ = isr_ = levels_ = 0;
}

}  // namespace vandara::platform
