// GETNEXTBLOCK: the caller's bytes into the pending input, with the type-ahead limit, the split
// of a burst of escape sequences and the flood reset.
#include "remote/caller_input.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/caller_line.h"
#include "platform/keyboard_queue.h"
#include "remote/caller_globals.h"
#include "serial/comm.h"

namespace vandara {

namespace {
constexpr char kEsc = '\x1b';
constexpr int kBlock = 10;

void appendPending(const char* bytes, int n) {
    std::copy_n(bytes, n, gs100InBuffer.data + gisInCount);
    gisInCount = static_cast<int16_t>(gisInCount + n);
}

bool pendingHoldsEsc() {
    return std::string_view(gs100InBuffer.data, static_cast<size_t>(gisInCount)).find(kEsc) != std::string_view::npos;
}

// With the input backed up, a block that holds one complete three-byte sequence followed at once
// by another (a burst of cursor keys) goes in up to the end of the first; the rest is held back for
// the next call. Positions are looked up in the new block. True when the block was split.
bool splitAtSequence(const std::array<char, kBlock>& block, int n) {
    for (int p = 0; p + 3 < n; ++p) {
        if (block[p] != kEsc || block[p + 3] != kEsc) continue;
        appendPending(block.data(), p + 3);
        gibHeldCount = static_cast<uint8_t>(n - (p + 3));
        std::copy_n(block.data() + p + 3, gibHeldCount, gs10HeldBytes.data);
        gibHeld = 1;
        return true;
    }
    return false;
}

// The caller's input has flooded: everything goes, from what waits behind the receive ring to the
// keys already in the keyboard buffer.
void flood() {
    CLEARCOM(gisComPort);
    platform::discardCallerInput(gisComPort);
    gs100InBuffer = "";
    gisInCount = 0;
    callerGlobals.keys.clear();
    platform::keyboardQueue().clear();
}
}  // namespace

void GETNEXTBLOCK() {
    if (gibHeld == 1) {
        appendPending(gs10HeldBytes.data, gibHeldCount);
        gibHeld = 0;
        return;
    }
    for (;;) {
        const int32_t status = BUFFERSTATUS(gisComPort);
        // A ring that overflowed lost bytes from the middle of what the caller sent: none of the
        // rest may come in after the gap.
        if (status & 4) {
            flood();
            return;
        }
        if ((status & 2) == 0) return;
        // Type-ahead beyond 20 characters waits in the ring, in order, until the idle loop has
        // taken enough.
        if (gisInCount > 20 && !pendingHoldsEsc()) return;
        const int n = std::min(status >> 16, kBlock);
        std::array<char, kBlock> block{};
        RECVBLOCK(block, static_cast<int16_t>(n));
        if (gisInCount > 20 && splitAtSequence(block, n)) return;
        appendPending(block.data(), n);
        if (gisInCount > 40) flood();
    }
}

int32_t GETNEXTCHAR() {
    if (gisInCount <= 1) GETNEXTBLOCK();
    if (gisInCount < 1) return 0;
    const auto code = static_cast<unsigned char>(gs100InBuffer.data[0]);
    std::copy(gs100InBuffer.data + 1, gs100InBuffer.data + gisInCount, gs100InBuffer.data);
    gs100InBuffer.data[gisInCount - 1] = ' ';
    --gisInCount;
    return code;
}

}  // namespace vandara
