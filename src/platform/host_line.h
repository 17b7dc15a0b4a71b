// The real line behind a UART: a serial device or pseudo-terminal, an inherited descriptor or
// socket (optionally speaking telnet), a connection the door makes itself, or standard input and
// output. The interrupt thread moves bytes between the descriptors and the line's buffers; the UART
// takes bytes from and gives bytes to the buffers. A line that hangs up is dead: no carrier, and
// what is sent to it is lost, so no send loop waits for a caller who is gone. A caller who takes no
// byte for a minute counts as gone too.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caller_charset.h"
#include "platform/telnet.h"
#include "platform/uart_registers.h"

namespace vandara::platform {

// The hang-up cause of a line that the hang-up signal (SIGHUP) took down.
inline constexpr std::string_view kHangUpSignal = "hang-up signal";

struct LineSettings {
    unsigned bitsPerSecond = 0;  // 0: the speed stays as it is
    int dataBits = 8;            // 5 to 8
    int stopBits = 1;            // 1 or 2
    char parity = 'N';           // N none, E even, O odd, M mark, S space
    bool operator==(const LineSettings&) const = default;
};

// What follows the kind in a line setting, after commas.
struct LineOptions {
    bool telnet = false;             // a raw telnet connection: commands are taken out, 255 is doubled
    bool negotiated = false;         // the BBS has negotiated already: the door asks for nothing
    std::optional<Charset> charset;  // the caller's character set; a probe finds it otherwise
};

class HostLine {
public:
    virtual ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    const std::string& name() const { return name_; }

    // Interrupt thread: adds the descriptors to wait on and what for; after poll(2), hands back
    // their results in the same order.
    void addPollFds(std::vector<pollfd>& fds);
    void takePollResults(const pollfd* results);
    // How soon the line wants to be looked at again without any descriptor event (-1: never), and
    // the look: time-outs of the character-set probe and of a caller who takes nothing, a caller
    // who has come to a line that waited for them.
    int recheckMs();
    void recheck();

    // The next byte the caller sent, if one has arrived.
    std::optional<uint8_t> takeByte();
    bool hasInput();
    // Throws away what the caller sent that the UART has not taken yet.
    void discardInput();

    // Once the caller's input has flooded, what they send is thrown away until they pause this
    // long: a paste comes in without a pause, a person's next key comes later.
    static constexpr auto kFloodPause = std::chrono::milliseconds(200);

    // Room for one more byte; always on a dead line, where bytes are thrown away.
    bool canTransmit();
    void transmit(uint8_t byte);
    // Pushes waiting output out and, while there is still no room, waits up to maxMs for it.
    void waitForRoom(int maxMs);
    // Output not yet written to the descriptor (the interrupt thread writes it).
    bool outputPending();
    // Writes out what is waiting, for at most maxMs (the line is about to close).
    void drain(int maxMs);

    // Carrier detect, ring, DSR and CTS in their status-register positions. A dead line shows only
    // CTS, so a sender waiting for it does not wait forever.
    uint8_t modemLines();
    bool connected();
    // Why the line went dead, in the same words on every kind of line: "line closed" (with the
    // system's reason when a read or write failed), "hang-up signal", "stalled: ..."; empty while
    // it is up.
    std::string hangUpCause();

    // A line whose caller's side is not open yet (a pty of the door's own): it has no carrier
    // yet, and holds what is sent until the caller comes.
    bool awaitsCaller() const { return awaiting_.load(); }

    // The caller's character set: forced by the line's setting, or found by the probe.
    void forceCharset(Charset charset);
    // Starts the probe; false when there is none to run (a forced set, a dead line).
    bool startCharsetProbe();
    bool charsetProbeRunning();
    Charset charset();

    virtual void configure(const LineSettings&) {}
    virtual void setModemControl(bool /*dtr*/, bool /*rts*/) {}
    virtual void setBreak(bool on);

protected:
    HostLine(std::string name, int inFd, int outFd, const LineOptions& options);

    // Modem lines while the line is up; a descriptor line has carrier, DSR and CTS.
    virtual uint8_t liveModemLines() { return modem::kCarrier | modem::kDsr | modem::kCts; }
    // Carrier drops, and what the caller sent that was not read yet is thrown away. The first
    // cause told is the one kept.
    void hangUp(std::string_view cause);
    void queueOutput(std::span<const uint8_t> bytes);  // as is, no escaping
    // From now until the caller's side is opened (its descriptor stops reporting a hang-up).
    void awaitCaller() { awaiting_.store(true); }

    int inFd_;
    int outFd_;

private:
    using Clock = std::chrono::steady_clock;

    void readInput();
    bool takeCallerBytes(std::vector<uint8_t>& data);
    bool queueInputLocked(const std::vector<uint8_t>& keys, Clock::time_point now);
    void foldLineEnds(std::vector<uint8_t>& data);
    void flushLocked();
    bool stalledLocked(Clock::time_point now) const;
    void hangUpStalled();
    void dropCarrierLocked(std::string_view cause);
    ssize_t writeSome(const uint8_t* bytes, size_t count);

    std::string name_;
    bool inSocket_ = false;
    bool outSocket_ = false;
    std::mutex lock_;
    std::deque<uint8_t> input_;
    std::vector<uint8_t> output_;
    std::optional<TelnetFilter> telnet_;
    CallerCharset charset_;
    bool afterCr_ = false;                      // the last byte from the caller was CR
    bool flooding_ = false;                     // the caller's input flooded and has not paused yet
    Clock::time_point lastInput_{};             // when the caller's last byte came
    std::optional<Clock::time_point> stalled_;  // since when the descriptor has taken nothing
    std::atomic<bool> dead_{false};
    std::string hangUpCause_;  // once dead_
    std::atomic<bool> awaiting_{false};
};

// True when the descriptor is an open socket.
bool isSocketDescriptor(int fd);

}  // namespace vandara::platform
