// CPU used while the keyboard wait waits for a key with an idle procedure at interval 0 that, as
// the door's does, has periodic work every 5 seconds: several rounds of 10 s each.
//
//   idle_wait_bench [SECONDS [ROUNDS]]   (default 10 s, 3 rounds)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "forms/keyboard.h"
#include "platform/keyboard_queue.h"
#include "rounds.h"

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
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    long idleCalls = 0;
    rt::setIdleProcedure(
        [&] {
            ++idleCalls;
            rt::callIdleAgainWithin(std::chrono::seconds(5));
        },
        0);
    std::vector<double> percent, calls;
    for (int round = 0; round < rounds; ++round) {
        idleCalls = 0;
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
            platform::keyboardQueue().push({27, 0x01});
        });
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        rt::waitKey();
        const double cpu = cpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        typist.join();
        percent.push_back(100 * cpu / wall);
        calls.push_back(static_cast<double>(idleCalls));
    }
    std::printf("a wait of %.0f s, %d rounds: %s%% of one core, %s idle calls\n", waitSeconds, rounds,
                bench::text(bench::spreadOf(percent), "%.4f").c_str(), bench::text(bench::spreadOf(calls), "%.0f").c_str());
}
