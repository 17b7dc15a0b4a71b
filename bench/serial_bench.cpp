// How fast bytes pass through the emulated UART, one interrupt per byte, over a socket pair; and
// what an armed port costs while the caller is quiet. Run by hand: build/bench/serial_bench.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/interrupt_thread.h"
#include "serial/comm.h"

using namespace vandara;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kReceiveBytes = 20000;
constexpr int kBytes = 200000;
constexpr double kLineBytesPerSecond = 38400.0 / 10;  // the fastest rate the driver sets, 8N1

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The caller sends as fast as the socket takes it; the wire paces it at the line's speed, and the
// foreground drains the ring in blocks of at most 10 bytes, as the idle loop does.
void receiveThroughput(int farEnd) {
    std::thread caller([farEnd] {
        const std::string chunk(1000, 'k');
        for (int sent = 0; sent < kReceiveBytes; sent += static_cast<int>(chunk.size()))
            if (write(farEnd, chunk.data(), chunk.size()) <= 0) return;
    });
    char block[10];
    int got = 0;
    const auto start = Clock::now();
    const double cpuBefore = cpuSeconds();
    while (got < kReceiveBytes) {
        const int waiting = BUFFERSTATUS(0) >> 16;
        if (waiting == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the idle loop's sleep
            continue;
        }
        const int n = waiting > 10 ? 10 : waiting;
        RECVBLOCK(block, static_cast<int16_t>(n));
        got += n;
    }
    const double elapsed = seconds(Clock::now() - start);
    const double cpu = cpuSeconds() - cpuBefore;
    caller.join();
    std::printf("receive at 38400 bit/s: %d bytes in %.3f s = %.0f bytes/s (%.2f of the line), %.3f s of CPU\n",
                kReceiveBytes, elapsed, kReceiveBytes / elapsed, kReceiveBytes / elapsed / kLineBytesPerSecond, cpu);
}

// Screen updates of 100 bytes each, as the idle loop sends them.
void sendThroughput(int farEnd) {
    std::thread caller([farEnd] {
        char buffer[4096];
        for (int got = 0; got < kBytes;) {
            const ssize_t n = read(farEnd, buffer, sizeof buffer);
            if (n <= 0) return;
            got += static_cast<int>(n);
        }
    });
    const std::string update(100, 's');
    const auto start = Clock::now();
    for (int sent = 0; sent < kBytes; sent += 100) SENDBLOCK(update, 100);
    caller.join();
    const double elapsed = seconds(Clock::now() - start);
    std::printf("send: %d bytes in %.3f s = %.0f bytes/s (%.0f x a 38400 bit/s line)\n", kBytes, elapsed,
                kBytes / elapsed, kBytes / elapsed / kLineBytesPerSecond);
}

void idleCost() {
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle: %.4f s of CPU in 2 s with the port armed and the caller quiet\n", cpuSeconds() - before);
}
}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
    setenv("VANDARA_COM1", ("fd:" + std::to_string(sv[1])).c_str(), 1);
    static char ring[255];
    SETCOMTIME(0, 0);
    SETCOM(384, 0, 1, 8, 2, 0);
    ARMCOM(0, ring);
    USECOM(0);
    platform::settleInterrupts();
    receiveThroughput(sv[0]);
    sendThroughput(sv[0]);
    idleCost();
    DISARMCOM(0);
    return 0;
}
