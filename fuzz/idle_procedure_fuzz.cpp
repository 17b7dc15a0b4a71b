// Fuzzes CHECKSCREEN's caller input: bytes arrive at COM1's receiver as the wire delivers them
// (the interrupt routine puts them in the receive ring), idle calls turn them into keystrokes in
// the keyboard queue, the runtime reads them as keycodes, and the clock moves on in between.
// No caller byte may give an Alt key (Alt-S opens the sysop menu), no byte gives two keys, the
// queue never holds more than 15 keys, and the pending input keeps its counts.
//
// The input is a script of steps: 0 n bytes... (n + 1 caller bytes arrive), 1 n (n % 8 + 1 idle
// calls, the runtime reading every key after each), 2 n (idle calls with nobody reading),
// 3 n (the clock moves n % 16 hundredths).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/interrupt_thread.h"
#include "platform/keyboard_queue.h"
#include "platform/pc_hardware.h"
#include "remote/caller_globals.h"
#include "control/control.h"
#include "forms/keycodes.h"
#include "serial/comm.h"
#include "serial/comm_port_table.h"
#include "session/idle_procedure.h"
#include "context/globals.h"
#include "session/time_limit.h"
#include "fuzz_support.h"

using namespace vandara;

namespace {

char ring[255];

void armCom1() {
    for (int n = 1; n <= 4; ++n) setenv(("VANDARA_COM" + std::to_string(n)).c_str(), "none", 1);
    platform::resetSerialHardware();
    comm::resetModule();
    SETCOMTIME(0, 0);
    SETCOM(384, 0, 1, 8, 2, 0);
    ARMCOM(0, ring);
    USECOM(0);
}

// A caller session on COM1 that has just signed on, with an hour left and the carrier unchecked
// (the line behind the port is none).
void startSession() {
    resetSessionState();
    gibDirect = 1;
    gisComPort = 0;
    CLEARCOM(0);
    platform::keyboardQueue().clear();
    platform::clock().configure("2026-12-22 12:00:00");
    gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), 60 * 6000 + 1, "+");
    resetCheckScreenClock();
}

void arrive(uint8_t byte) {
    platform::comUart(0).receive(byte);
    platform::settleInterrupts();  // the interrupt routine has moved it into the ring
}

void requireConsistentPending() {
    REQUIRE(gisInCount >= 0 && gisInCount <= 100);
    for (int i = gisInCount; i < 100; ++i) REQUIRE(gs100InBuffer.data[i] == ' ');
    REQUIRE(gibHeld <= 1 && gibHeldCount <= 10);
    REQUIRE(platform::keyboardQueue().count() <= platform::KeyboardQueue::kCapacity);
}

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool armed = (armCom1(), true);
    (void)armed;
    startSession();
    Script script{data, size};
    size_t received = 0, keys = 0;
    std::array<size_t, 256> receivedOf{}, typed{};
    auto idle = [&](int calls, bool read) {
        for (int call = 0; call < calls; ++call) {
            try {
                CHECKSCREEN();
            } catch (const rt::ControlPassed&) {
                fuzz::fail("no pass of control: neither the carrier nor the time can end this session", __FILE__, __LINE__);
            }
            requireConsistentPending();
            while (read && !platform::keyboardQueue().empty()) {
                const int code = rt::key::fromKeystroke(*platform::keyboardQueue().pop());
                REQUIRE(!(code >= rt::key::alt('A') && code <= rt::key::alt('Z')));
                REQUIRE(++keys <= received);
                // A character typed twice for one byte is a byte read twice; a sequence (one
                // ESC each) may stand for a character.
                if (code >= 32 && code <= 126) REQUIRE(++typed[code] <= receivedOf[code] + receivedOf[27]);
            }
        }
    };
    while (!script.done()) {
        switch (script.next() % 4) {
            case 0:
                for (int n = script.next() % 32 + 1; n > 0 && !script.done(); --n) {
                    const uint8_t byte = script.next();
                    arrive(byte);
                    ++received;
                    ++receivedOf[byte];
                }
                break;
            case 1: idle(script.next() % 8 + 1, true); break;
            case 2: idle(script.next() % 8 + 1, false); break;
            case 3: platform::clock().advance(script.next() % 16); break;
        }
    }
    idle(8, true);
    return 0;
}
