// Choosing the current port, the receive side (waiting, taking, peeking) and the sending of
// blocks and lines.
#include <algorithm>
#include <cstring>

#include "serial/comm.h"
#include "serial/comm_port_table.h"

namespace vandara {

using namespace comm;

namespace {
PortEntry& current() { return module().ports[static_cast<size_t>(module().currentPort.load())]; }

char* advance(const Ring& ring, char* position) {
    return position + 1 == ring.end.load() ? ring.start.load() : position + 1;
}

// Waits for a byte up to the receive time-out; false when the operation must end: the time-out
// flag is set, by this wait or an earlier one nobody has cleared.
bool waitForByte(PortEntry& p) {
    if (p.receiveState.load() == 0) {
        const uint16_t noted = biosTicks();
        for (;;) {
            if (p.receiveState.load() != 0) break;
            const uint16_t now = biosTicks();
            if (static_cast<uint16_t>(now - noted) >= p.receiveTimeout.load()) {
                platform::InterruptsOff off;
                p.receiveFlags.fetch_or(kTimedOut);
                break;
            }
            platform::haltUntilInterrupt(1);
        }
    }
    return !(p.receiveFlags.load() & kTimedOut);
}

// The read position moves in the same interrupts-off window that clears the state: between the
// two, the interrupt routine would see read = write with data flagged, a full ring, and drop its byte.
char takeByte(PortEntry& p) {
    Ring& ring = p.receive;
    platform::InterruptsOff off;
    char* const read = ring.read.load();
    const char byte = *read;
    ring.read.store(advance(ring, read));
    if (ring.read.load() == ring.write.load()) p.receiveState.store(0);
    return byte;
}

bool endsWith(std::span<const char> taken, std::string_view terminator) {
    const size_t n = terminator.size();
    return n != 0 && taken.size() >= n && std::memcmp(taken.data() + taken.size() - n, terminator.data(), n) == 0;
}

// Copies waiting bytes from the read position on without consuming them; stops after `limit`
// bytes, at the write position, or after the terminator when one is given.
int16_t peek(PortEntry& p, std::span<char> buffer, size_t limit, std::string_view terminator, bool& found) {
    const Ring& ring = p.receive;
    char* position = ring.read.load();
    size_t copied = 0;
    found = false;
    while (copied < limit && position != ring.write.load()) {
        buffer[copied++] = *position;
        position = advance(ring, position);
        if (endsWith(buffer.first(copied), terminator)) {
            found = true;
            break;
        }
    }
    return static_cast<int16_t>(copied);
}
}  // namespace

void USECOM(int16_t port) {
    if (validPort(port)) module().currentPort.store(port);
}

void CLEARCOM(int16_t port) {
    PortEntry* p = validPort(port);
    if (!p) return;
    platform::InterruptsOff off;
    p->receive.read.store(p->receive.start.load());
    p->receive.write.store(p->receive.start.load());
    p->receiveState.store(0);
    p->receiveFlags.store(0);
}

void RECVBLOCK(std::span<char> buffer, int16_t count) {
    PortEntry& p = current();
    const size_t n = std::min<size_t>(static_cast<uint16_t>(count), buffer.size());
    for (size_t i = 0; i < n; ++i) {
        if (!waitForByte(p)) return;
        buffer[i] = takeByte(p);
    }
}

void RECVLINE(std::span<char> buffer, std::string_view terminator) {
    PortEntry& p = current();
    for (size_t n = 1; n <= buffer.size(); ++n) {
        if (!waitForByte(p)) return;
        buffer[n - 1] = takeByte(p);
        if (endsWith(buffer.first(n), terminator)) return;
    }
}

void PEEKBLOCK(std::span<char> buffer, int16_t count, int16_t& got) {
    bool found;
    got = peek(current(), buffer, std::min<size_t>(static_cast<uint16_t>(count), buffer.size()), {}, found);
}

void PEEKLINE(std::span<char> buffer, std::string_view terminator, int16_t& got, int16_t& found) {
    bool matched;
    got = peek(current(), buffer, buffer.size(), terminator, matched);
    found = matched ? 1 : 0;
}

void SENDBLOCK(std::string_view block, int16_t count) {
    const size_t n = std::min<size_t>(static_cast<uint16_t>(count), block.size());
    if (n != 0) transmit(block.data(), static_cast<uint16_t>(n));
}

void SENDLINE(std::string_view text, std::string_view terminator) {
    const size_t n = text.size();
    const size_t length = terminator.size();
    if (n == 0) return;
    size_t send = n;
    if (length != 0 && length < n) {
        const size_t at = text.find(terminator);
        if (at != std::string_view::npos) send = at + length;
    }
    transmit(text.data(), static_cast<uint16_t>(send));
}

}  // namespace vandara
