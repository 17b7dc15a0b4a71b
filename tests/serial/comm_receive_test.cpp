// The receive side: bytes arriving under interrupts, BUFFERSTATUS, the time-out rules, overflow,
// line errors, peeking and line reads.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "support/comm_fixture.h"
#include "support/fixed_clock.h"

namespace vandara::test {
namespace {

using ReceiveTest = CommTest;

TEST_F(ReceiveTest, BufferstatusCountsWaitingBytesAndHalfFull) {
    armCom1();
    arrive("12345", 5);
    EXPECT_EQ(BUFFERSTATUS(0), 327682);
    arrive(std::string(123, 'x'), 128);
    EXPECT_EQ(BUFFERSTATUS(0), 128 * 65536 + 10);
}

TEST_F(ReceiveTest, BytesArriveInOrderAndTheRingWraps) {
    armCom1();
    std::string sent;
    for (int round = 0; round < 4; ++round) {  // 4 x 200 bytes through a 255-byte ring
        std::string chunk;
        for (int i = 0; i < 200; ++i) chunk += static_cast<char>('A' + (round * 200 + i) % 26);
        arrive(chunk, 200);
        char got[200];
        RECVBLOCK(got, 200);
        EXPECT_EQ(std::string(got, 200), chunk) << "round " << round;
        EXPECT_EQ(BUFFERSTATUS(0), 0) << "empty again";
    }
}

// On a held clock the wire brings bytes only as the test lets time pass: each step brings no more
// than the line carries in it (a thread that woke late may catch up a few milliseconds), and a
// ring drained after each step loses nothing of a burst far larger than itself.
TEST_F(ReceiveTest, ABurstComesAtTheLineSpeedSoARingDrainedInTimeLosesNothing) {
    HeldClock clock("2026-12-22 12:00:00");
    armCom1();
    SETCOM(9600, 0, 1, 8, 2, 0);  // 10 bits a character: 960 characters a second
    constexpr int kStep = 1;      // hundredths let pass between two drains
    constexpr int kMostPerStep = (kStep * 10 + 5) * 960 / 1000 + 1;
    std::string burst;
    for (int i = 0; i < 600; ++i) burst += static_cast<char>('a' + i % 26);
    far.send(burst);  // one write, far more than the ring holds
    std::string got;
    int steps = 0;
    while (got.size() < burst.size()) {
        ASSERT_LT(steps, 100 * 60) << "a minute of the wire brought " << got.size() << " bytes";
        platform::settleInterrupts();
        const int32_t status = BUFFERSTATUS(0);
        ASSERT_EQ(status & 0x04, 0) << "overflow after " << got.size() << " bytes";
        const int n = status >> 16;
        ASSERT_LE(n, kMostPerStep) << "faster than the wire after " << got.size() << " bytes";
        char block[255];
        RECVBLOCK(block, static_cast<int16_t>(n));
        got.append(block, static_cast<size_t>(n));
        platform::clock().advance(kStep);
        ++steps;
    }
    EXPECT_EQ(got, burst);
    EXPECT_GE(steps * kStep * 10, 600 * 1000 / 960) << "600 characters take 625 ms on the wire";
}

// The reader takes each byte as soon as one waits while the next ones come in: a byte that comes
// just as the reader takes the last one must not find the ring looking full. The caller keeps
// less than a ring's worth ahead of the reader, so only that fault can overflow it.
TEST_F(ReceiveTest, AByteArrivingAsTheLastIsTakenIsKept) {
    armCom1();
    std::string sent;
    for (int i = 0; i < 3000; ++i) sent += static_cast<char>('a' + i % 26);
    constexpr size_t kChunk = 10, kMostAhead = 100;
    std::atomic<size_t> taken{0};
    std::atomic<bool> over{false};
    std::thread caller([&] {
        for (size_t at = 0; at < sent.size() && !over.load(); at += kChunk) {
            while (at >= taken.load() + kMostAhead && !over.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            far.send(std::string_view(sent).substr(at, kChunk));
        }
    });
    std::string got;
    // A guard against a lost byte, which would leave the reader waiting: no bound on the time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got.size() < sent.size() && std::chrono::steady_clock::now() < until) {
        const int32_t status = BUFFERSTATUS(0);
        if (status & 0x04) break;
        if (!(status & 0x02)) continue;
        char byte;
        RECVBLOCK(std::span<char>(&byte, 1), 1);
        got += byte;
        taken.store(got.size());
    }
    over.store(true);
    caller.join();
    EXPECT_EQ(BUFFERSTATUS(0) & 0x04, 0) << "overflow after " << got.size() << " bytes";
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}

TEST_F(ReceiveTest, TimeoutIsReportedOnceByBufferstatus) {
    armCom1(2);
    char byte = '-';
    RECVBLOCK({&byte, 1}, 1);
    EXPECT_EQ(byte, '-');
    EXPECT_EQ(BUFFERSTATUS(0), 1);
    EXPECT_EQ(BUFFERSTATUS(0), 0);
}

TEST_F(ReceiveTest, RecvblockTakesWhatCameThenTimesOutLeavingTheRest) {
    armCom1(2);
    arrive("a", 1);
    char buffer[3] = {'-', '-', '-'};
    const uint16_t before = static_cast<uint16_t>(platform::clock().ticks());
    RECVBLOCK(buffer, 3);
    const uint16_t waited = static_cast<uint16_t>(static_cast<uint16_t>(platform::clock().ticks()) - before);
    EXPECT_EQ(std::string(buffer, 3), "a--");
    EXPECT_GE(waited, 2);
    EXPECT_EQ(BUFFERSTATUS(0) & 0x03, 0x01) << "timed out, nothing waiting";
}

TEST_F(ReceiveTest, AnUnclearedTimeoutEndsTheNextReadEvenWithDataWaiting) {
    armCom1(0);  // 0 ticks: an empty ring times out at once
    char byte = '-';
    RECVBLOCK({&byte, 1}, 1);
    arrive("z", 1);
    RECVBLOCK({&byte, 1}, 1);
    EXPECT_EQ(byte, '-');
    EXPECT_EQ(BUFFERSTATUS(0), 1 * 65536 + 3);
    RECVBLOCK({&byte, 1}, 1);
    EXPECT_EQ(byte, 'z');
}

TEST_F(ReceiveTest, ClearcomEmptiesTheRingAndClearsEveryFlag) {
    armCom1(0);
    char byte;
    RECVBLOCK({&byte, 1}, 1);  // sets the time-out flag
    arrive("abc", 3);
    CLEARCOM(0);
    EXPECT_EQ(BUFFERSTATUS(0), 0);
    arrive("d", 1);
    RECVBLOCK({&byte, 1}, 1);
    EXPECT_EQ(byte, 'd');
}

TEST_F(ReceiveTest, OverflowDropsTheNewByteAndKeepsTheWaitingOnes) {
    armCom1();
    std::string sent;
    for (int i = 0; i < 256; ++i) sent += static_cast<char>(i);
    far.send(sent);
    ASSERT_TRUE(eventually([&] { return comm::module().ports[0].receiveFlags.load() & comm::kReceiveOverflow; }));
    const comm::PortEntry& p = comm::module().ports[0];
    EXPECT_EQ(p.receiveState.load(), comm::kRingHasData | comm::kRingOverflowed);
    EXPECT_EQ(BUFFERSTATUS(0), 255 * 65536 + 0x0E);
    EXPECT_EQ(BUFFERSTATUS(0), 255 * 65536 + 0x0E) << "the state bit stays until the ring is emptied";
    char got[255];
    RECVBLOCK(got, 255);
    EXPECT_EQ(std::string(got, 255), sent.substr(0, 255));
    EXPECT_EQ(BUFFERSTATUS(0), 0);
}

TEST_F(ReceiveTest, PeekblockCopiesWithoutConsuming) {
    armCom1();
    arrive("hello", 5);
    const comm::PortEntry& p = comm::module().ports[0];
    const char* read = p.receive.read.load();
    char buffer[8] = {};
    int16_t got = -1;
    PEEKBLOCK(buffer, 3, got);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    PEEKBLOCK(buffer, 8, got);
    EXPECT_EQ(got, 5) << "stops at the write position";
    PEEKBLOCK(buffer, 0, got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(p.receive.read.load(), read);
    EXPECT_EQ(p.receiveState.load(), comm::kRingHasData);
    EXPECT_EQ(BUFFERSTATUS(0), 5 * 65536 + 2);
    char taken[5];
    RECVBLOCK(taken, 5);
    EXPECT_EQ(std::string(taken, 5), "hello");
}

TEST_F(ReceiveTest, PeeklineStopsAfterTheTerminator) {
    armCom1();
    arrive("ok\n\rmore", 8);
    char buffer[20];
    int16_t got = 0, found = 0;
    PEEKLINE(buffer, "\n\r", got, found);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(found, 1);
    PEEKLINE(buffer, "#", got, found);
    EXPECT_EQ(got, 8);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(waiting(), 8);
}

TEST_F(ReceiveTest, RecvlineReadsUpToAndIncludingTheWholeTerminator) {
    armCom1();
    arrive("name: x \r", 9);
    char buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), '.');
    RECVLINE(buffer, ": ");  // the blank is part of the terminator
    EXPECT_EQ(std::string(buffer, 7), "name: .");
    EXPECT_EQ(waiting(), 3);
    char small[2];
    RECVLINE(small, "\r");  // at most the buffer's length
    EXPECT_EQ(std::string(small, 2), "x ");
    EXPECT_EQ(waiting(), 1);
}

TEST_F(ReceiveTest, LinestatusReportsAnOverrunOnce) {
    armCom1();
    {
        // Two bytes reach the UART before its interrupt can be taken: the first is lost.
        platform::InterruptsOff off;
        platform::comUart(0).receive('1');
        platform::comUart(0).receive('2');
    }
    ASSERT_TRUE(eventually([&] { return waiting() == 1; }));
    EXPECT_EQ(LINESTATUS(0) & 0x1E, 0x02);
    EXPECT_EQ(LINESTATUS(0) & 0x1E, 0);
    char byte;
    RECVBLOCK({&byte, 1}, 1);
    EXPECT_EQ(byte, '2');
}

TEST_F(ReceiveTest, LineErrorsAccumulateAndTheirByteIsStored) {
    armCom1();
    platform::comUart(0).receive('p', 0x04);  // parity error
    ASSERT_TRUE(eventually([&] { return waiting() == 1; }));
    platform::comUart(0).receive('f', 0x08);  // framing error
    ASSERT_TRUE(eventually([&] { return waiting() == 2; }));
    EXPECT_EQ(BUFFERSTATUS(0) & 0xFFFF, 0x02) << "errors are not BUFFERSTATUS's to report or clear";
    EXPECT_EQ(LINESTATUS(0) & 0x1E, 0x0C);
    EXPECT_EQ(LINESTATUS(0) & 0x1E, 0);
    char got[2];
    RECVBLOCK(got, 2);
    EXPECT_EQ(std::string(got, 2), "pf");
}

TEST_F(ReceiveTest, ABufferOfNoLengthHoldsNothing) {
    SETCOMTIME(0, 0);
    SETCOM(2400, 0, 1, 8, 2, 0);
    ARMCOM(0, std::span<char>(ring, 0));
    far.send("x");
    ASSERT_TRUE(eventually([&] { return comm::module().ports[0].receiveFlags.load() & comm::kReceiveOverflow; }));
    EXPECT_EQ(BUFFERSTATUS(0), 0x04);
}

}  // namespace
}  // namespace vandara::test
