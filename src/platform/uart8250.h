// An 8250 UART at a COM base address: receive buffer and transmit holding registers, the divisor
// latch behind the DLAB bit, interrupt enable and identification, line and modem control, line
// status, modem status with its change bits, and the scratch register. Behind it stands a host
// line, opened the first time the program raises DTR; until then what is sent goes nowhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host_line.h"
#include "platform/io_bus.h"
#include "platform/uart_registers.h"

namespace vandara::platform {

class Pic8259;

class Uart8250 : public IoDevice {
public:
    // `lineSetting` names the environment variable that chooses the host line, `defaultLine` the
    // line when it is not set.
    Uart8250(uint16_t base, int irq, Pic8259& pic, std::string lineSetting, std::string defaultLine);

    // The line for this port from now on, in place of the environment's (the drop file or the
    // command line named it). Takes effect when the line is next opened.
    void chooseLine(std::string setting);
    // The setting the line is (or will be) opened from.
    std::string lineSettingInUse() const;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    uint16_t base() const { return base_; }
    int irq() const { return irq_; }
    bool interruptLine() const { return irqLevel_.load(); }

    // Interrupt thread: moves the next byte from the host line into the receive buffer register
    // when that is free and the wire, at the line's speed, would have delivered it by now. True
    // when a byte moved; otherwise `due` may say when the next one will be.
    using TimePoint = std::chrono::steady_clock::time_point;
    bool feedReceiver(TimePoint now, std::optional<TimePoint>& due);
    // A byte arriving at the receiver as the wire delivers it: with line-error bits, and as an
    // overrun (the waiting byte lost) when the last one was not read yet.
    void receive(uint8_t byte, uint8_t lineErrors = 0);
    // The host line's modem lines may have changed (it hung up); sets the change bits.
    void noticeModemChange();

    std::shared_ptr<HostLine> line() const;
    // Why the host line could not be opened, after its setting and a colon (empty when it was,
    // or was never tried).
    std::string lineError() const;

    // Power-on state, the host line closed.
    void reset();

private:
    uint8_t interruptId() const;  // 1 when nothing is pending
    void updateInterruptLine();
    void openLine();
    void applyLineSettings();
    uint8_t currentModemLines() const;
    void takeModemLines(uint8_t lines);
    LineSettings lineSettings() const;

    const uint16_t base_;
    const int irq_;
    Pic8259& pic_;
    const std::string lineSetting_;
    const std::string defaultLine_;
    std::string chosenLine_;  // empty: the environment's

    mutable std::mutex lock_;
    uint8_t rbr_ = 0;
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t dll_ = 0;
    uint8_t dlm_ = 0;
    uint8_t scratch_ = 0;
    uint8_t lsrErrors_ = 0;
    uint8_t msrDeltas_ = 0;
    uint8_t modemLines_ = 0;  // as last seen, for the change bits
    bool dataReady_ = false;
    bool thrInterrupt_ = false;
    bool lineTried_ = false;
    std::optional<LineSettings> applied_;
    TimePoint nextByteDue_{};
    std::shared_ptr<HostLine> line_;
    std::string lineError_;
    std::atomic<bool> irqLevel_{false};
};

}  // namespace vandara::platform
