// Each driver test starts from a powered-on PC and the driver's initial tables, with COM1 on a
// socket pair whose far end the test plays and the other ports on no line at all.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pc_hardware.h"
#include "serial/comm.h"
#include "serial/comm_port_table.h"
#include "support/far_end.h"

namespace vandara::test {

class CommTest : public ::testing::Test {
protected:
    explicit CommTest(FarEnd line = FarEnd::socketPair()) : far(std::move(line)) {
        platform::resetSerialHardware();
        comm::resetModule();
        for (int n = 2; n <= 4; ++n) setenv(("VANDARA_COM" + std::to_string(n)).c_str(), "none", 1);
        setenv("VANDARA_COM1", far.setting().c_str(), 1);
    }
    ~CommTest() override {
        platform::resetSerialHardware();
        comm::resetModule();
    }

    // COM1 at 38400 bit/s, 8N1, ticks as the time-out unit, armed on `ring`, current.
    void armCom1(int16_t timeoutTicks = 2) {
        SETCOMTIME(0, 0);
        SETCOM(384, 0, 1, 8, timeoutTicks, 0);
        ARMCOM(0, ring);
        USECOM(0);
    }

    // Sends bytes from the far end and waits until the ring reports that many waiting.
    void arrive(std::string_view bytes, int expectedWaiting) {
        far.send(bytes);
        ASSERT_TRUE(eventually([&] { return waiting() == expectedWaiting; }))
            << "waiting " << waiting() << ", expected " << expectedWaiting;
    }

    // The waiting count without clearing any flag.
    int waiting() const {
        const comm::PortEntry& p = comm::module().ports[0];
        if (!(p.receiveState.load() & comm::kRingHasData)) return 0;
        const char* read = p.receive.read.load();
        const char* write = p.receive.write.load();
        return static_cast<int>(write > read ? write - read : (write - p.receive.start.load()) + (p.receive.end.load() - read));
    }

    static uint8_t reg(uint16_t base, int offset) { return platform::inportb(static_cast<uint16_t>(base + offset)); }

    FarEnd far;
    char ring[255] = {};
};

}  // namespace vandara::test
