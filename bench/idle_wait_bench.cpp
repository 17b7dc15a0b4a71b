// CPU used while the keyboard wait waits 10 s for a key with an idle procedure at interval 0.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/keyboard_queue.h"
#include "runtime/keyboard.h"

using namespace vandara;

namespace {
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
}  // namespace

int main(int argc, char** argv) {
    const double waitSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    long idleCalls = 0;
    rt::setIdleProcedure([&] { ++idleCalls; }, 0);
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
        platform::keyboardQueue().push({27, 0x01});
    });
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const int key = rt::waitKey();
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    typist.join();
    std::printf("waited %.2f s for key %d: %.1f ms CPU = %.3f%% of one core, %ld idle calls\n", wall, key,
                cpu * 1000, 100 * cpu / wall, idleCalls);
}
