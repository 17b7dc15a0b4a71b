// The register file of the 8250. Bytes arrive one at a time, only when the receive buffer register
// is free, so the host line's own buffer (and the kernel's) hold the rest and no byte is lost to
// an overrun that the real wire would not have caused.
#include "platform/uart8250.h"

#include <algorithm>
#include <array>

#include "platform/host_line_open.h"
#include "platform/pic8259.h"
#include "platform/settings.h"
#include "platform/wake.h"

namespace vandara::platform {

using namespace uart;

namespace {
constexpr int kTransmitWaitMs = 5;  // how long one look at a busy transmitter may take
constexpr auto kCatchUp = std::chrono::milliseconds(4);

// The bit rates the divisors stand for; the clock does not divide evenly for all of them.
struct DivisorRate {
    uint16_t divisor;
    unsigned bitsPerSecond;
};
constexpr std::array<DivisorRate, 3> kUnevenRates = {{{58, 2000}, {1047, 110}, {2304, 50}}};

unsigned rateOf(uint16_t divisor) {
    if (divisor == 0) return 0;
    for (const DivisorRate& r : kUnevenRates)
        if (r.divisor == divisor) return r.bitsPerSecond;
    return (kClockDivisor + divisor / 2) / divisor;
}
}  // namespace

Uart8250::Uart8250(uint16_t base, int irq, Pic8259& pic, std::string lineSetting, std::string defaultLine)
    : base_(base), irq_(irq), pic_(pic), lineSetting_(std::move(lineSetting)), defaultLine_(std::move(defaultLine)) {}

uint8_t Uart8250::interruptId() const {
    if ((ier_ & kIerLineStatus) && lsrErrors_) return kIidLineStatus;
    if ((ier_ & kIerReceive) && dataReady_) return kIidReceive;
    if ((ier_ & kIerTransmit) && thrInterrupt_) return kIidTransmit;
    if ((ier_ & kIerModemStatus) && msrDeltas_) return kIidModemStatus;
    return kIidNone;
}

void Uart8250::updateInterruptLine() {
    irqLevel_.store((mcr_ & kMcrOut2) && interruptId() != kIidNone);
    pic_.update(irq_);
}

uint8_t Uart8250::currentModemLines() const {
    if (mcr_ & kMcrLoop) {
        // Loopback: the outputs come back as the inputs.
        uint8_t lines = 0;
        if (mcr_ & kMcrRts) lines |= modem::kCts;
        if (mcr_ & kMcrDtr) lines |= modem::kDsr;
        if (mcr_ & kMcrOut1) lines |= modem::kRing;
        if (mcr_ & kMcrOut2) lines |= modem::kCarrier;
        return lines;
    }
    return line_ ? line_->modemLines() : 0;
}

void Uart8250::takeModemLines(uint8_t lines) {
    const uint8_t changed = lines ^ modemLines_;
    if (changed & modem::kCts) msrDeltas_ |= kMsrCtsChanged;
    if (changed & modem::kDsr) msrDeltas_ |= kMsrDsrChanged;
    if ((modemLines_ & modem::kRing) && !(lines & modem::kRing)) msrDeltas_ |= kMsrRingEnded;  // trailing edge
    if (changed & modem::kCarrier) msrDeltas_ |= kMsrCarrierChanged;
    modemLines_ = lines;
}

uint8_t Uart8250::read(uint16_t port) {
    std::unique_lock guard(lock_);
    const bool dlab = lcr_ & kLcrDlab;
    switch (port - base_) {
        case kData: {
            if (dlab) return dll_;
            const bool wasReady = dataReady_;
            dataReady_ = false;
            updateInterruptLine();
            if (wasReady && line_) wakeInterrupts();  // room for the next byte
            return rbr_;
        }
        case kIntEnable: return dlab ? dlm_ : ier_;
        case kIntId: {
            const uint8_t id = interruptId();
            if (id == kIidTransmit) {
                thrInterrupt_ = false;
                updateInterruptLine();
            }
            return id;
        }
        case kLineControl: return lcr_;
        case kModemControl: return mcr_;
        case kLineStatus: {
            std::shared_ptr<HostLine> line = (mcr_ & kMcrLoop) ? nullptr : line_;
            if (line && !line->canTransmit()) {
                guard.unlock();
                line->waitForRoom(kTransmitWaitMs);
                guard.lock();
            }
            const bool transmitterEmpty = !line || line->canTransmit();
            uint8_t status = lsrErrors_ | (dataReady_ ? kLsrDataReady : 0);
            if (transmitterEmpty) status |= kLsrThrEmpty | kLsrTxEmpty;
            if (lsrErrors_) {
                lsrErrors_ = 0;
                updateInterruptLine();
            }
            return status;
        }
        case kModemStatus: {
            takeModemLines(currentModemLines());
            const uint8_t status = modemLines_ | msrDeltas_;
            if (msrDeltas_) {
                msrDeltas_ = 0;
                updateInterruptLine();
            }
            return status;
        }
        case kScratch: return scratch_;
    }
    return 0xFF;
}

void Uart8250::write(uint16_t port, uint8_t value) {
    std::lock_guard guard(lock_);
    const bool dlab = lcr_ & kLcrDlab;
    switch (port - base_) {
        case kData:
            if (dlab) {
                dll_ = value;
                return;
            }
            if (mcr_ & kMcrLoop) {
                rbr_ = value;
                if (dataReady_) lsrErrors_ |= kLsrOverrun;
                dataReady_ = true;
            } else if (line_) {
                line_->transmit(value);
            }
            // The holding register empties at once: its interrupt falls and rises again.
            thrInterrupt_ = false;
            updateInterruptLine();
            thrInterrupt_ = true;
            updateInterruptLine();
            return;
        case kIntEnable:
            if (dlab) {
                dlm_ = value;
                return;
            }
            if ((value & kIerTransmit) && !(ier_ & kIerTransmit)) thrInterrupt_ = true;  // the register is empty now
            ier_ = value & kIerBits;
            updateInterruptLine();
            return;
        case kIntId: return;  // no FIFO on an 8250
        case kLineControl: {
            const bool breakChanged = (value ^ lcr_) & kLcrBreak;
            lcr_ = value;
            if (!(lcr_ & kLcrDlab)) applyLineSettings();
            if (breakChanged && line_) line_->setBreak(lcr_ & kLcrBreak);
            return;
        }
        case kModemControl: {
            const uint8_t old = mcr_;
            mcr_ = value & kMcrBits;
            if ((mcr_ & kMcrDtr) && !lineTried_) openLine();
            if (line_ && ((old ^ mcr_) & (kMcrDtr | kMcrRts))) line_->setModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
            updateInterruptLine();
            return;
        }
        case kLineStatus:  // factory test: sets the error bits
            lsrErrors_ = value & kLsrErrors;
            updateInterruptLine();
            return;
        case kModemStatus:  // sets the change bits
            msrDeltas_ = value & kMsrChanges;
            updateInterruptLine();
            return;
        case kScratch: scratch_ = value; return;
    }
}

LineSettings Uart8250::lineSettings() const {
    static constexpr std::array<char, 8> kParity = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
    LineSettings s;
    s.bitsPerSecond = rateOf(static_cast<uint16_t>(dlm_ << 8 | dll_));
    s.dataBits = 5 + (lcr_ & kLcrWordLength);
    s.stopBits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
    s.parity = kParity[(lcr_ & kLcrParityBits) >> 3];
    return s;
}

void Uart8250::applyLineSettings() {
    if (!line_) return;
    const LineSettings s = lineSettings();
    if (applied_ && *applied_ == s) return;
    line_->configure(s);
    applied_ = s;
}

void Uart8250::chooseLine(std::string setting) {
    std::lock_guard guard(lock_);
    chosenLine_ = std::move(setting);
}

std::string Uart8250::lineSettingInUse() const {
    std::lock_guard guard(lock_);
    return chosenLine_.empty() ? platform::setting(lineSetting_, defaultLine_) : chosenLine_;
}

void Uart8250::openLine() {
    lineTried_ = true;
    const std::string setting = chosenLine_.empty() ? platform::setting(lineSetting_, defaultLine_) : chosenLine_;
    std::string error;
    std::unique_ptr<HostLine> line = openHostLine(setting, error);
    if (!line) {
        if (!error.empty()) lineError_ = setting + ": " + error;
        return;
    }
    line_ = std::move(line);
    line_->setModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
    modemLines_ = line_->modemLines();
    applyLineSettings();
    wakeInterrupts();
}

bool Uart8250::feedReceiver(TimePoint now, std::optional<TimePoint>& due) {
    std::lock_guard guard(lock_);
    if (dataReady_ || !line_ || (mcr_ & kMcrLoop)) return false;
    if (now < nextByteDue_) {
        if (line_->hasInput()) due = nextByteDue_;
        return false;
    }
    const std::optional<uint8_t> byte = line_->takeByte();
    if (!byte) return false;
    // A start bit, the data bits, parity and the stop bits make one character on the wire. A
    // thread that woke late may catch up a few milliseconds' worth.
    const LineSettings s = lineSettings();
    if (s.bitsPerSecond != 0) {
        const unsigned bits = 1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + s.stopBits;
        const auto character = std::chrono::nanoseconds(1'000'000'000ULL * bits / s.bitsPerSecond);
        nextByteDue_ = std::max(nextByteDue_, now - kCatchUp) + character;
    }
    rbr_ = *byte;
    dataReady_ = true;
    updateInterruptLine();
    return true;
}

void Uart8250::receive(uint8_t byte, uint8_t lineErrors) {
    std::lock_guard guard(lock_);
    if (dataReady_) lsrErrors_ |= kLsrOverrun;
    lsrErrors_ |= lineErrors & kLsrErrors;
    rbr_ = byte;
    dataReady_ = true;
    updateInterruptLine();
}

void Uart8250::noticeModemChange() {
    std::lock_guard guard(lock_);
    takeModemLines(currentModemLines());
    updateInterruptLine();
}

std::shared_ptr<HostLine> Uart8250::line() const {
    std::lock_guard guard(lock_);
    return line_;
}

std::string Uart8250::lineError() const {
    std::lock_guard guard(lock_);
    return lineError_;
}

void Uart8250::reset() {
    std::shared_ptr<HostLine> closing;
    {
        std::lock_guard guard(lock_);
        rbr_ = ier_ = lcr_ = mcr_ = dll_ = dlm_ = scratch_ = lsrErrors_ = msrDeltas_ = modemLines_ = 0;
        dataReady_ = thrInterrupt_ = lineTried_ = false;
        nextByteDue_ = {};
        applied_.reset();
        lineError_.clear();
        chosenLine_.clear();
        closing = std::move(line_);
        updateInterruptLine();
    }
}

}  // namespace vandara::platform
