// What waiting nodes cost the machine: one caller session at the month view, 100 of them at once
// (each the real door on ptys of its own, its local console drawing on a second one), and a local
// session. CPU time of every thread of the doors, in windows of equal length.
//
//   idle_sessions_bench [SESSIONS [SECONDS]]   (default 100 sessions, 60 seconds)
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions.h"
#include "rounds.h"
#include "support/temp_directory.h"

using namespace vandara;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWindows = 3;

double cpuOf(const std::vector<std::unique_ptr<test::DoorProcess>>& doors) {
    double total = 0;
    for (const auto& door : doors) total += bench::cpuSeconds(door->pid());
    return total;
}

// The doors' CPU in each window, as a share of one core; the doors' output is read meanwhile, as a
// BBS and a sysop's terminal would.
std::vector<double> shares(std::vector<std::unique_ptr<test::DoorProcess>>& doors, double seconds) {
    for (auto& door : doors) door->settle(200ms);
    std::vector<double> out;
    for (int window = 0; window < kWindows; ++window) {
        const double before = cpuOf(doors);
        const auto start = Clock::now();
        const auto end = start + std::chrono::duration<double>(seconds / kWindows);
        while (Clock::now() < end) {
            for (auto& door : doors) {
                if (!door->running()) bench::fail("a waiting door ended");
                door->waitForExit(0ms);  // reads what came
            }
            std::this_thread::sleep_for(500ms);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        out.push_back(100 * (cpuOf(doors) - before) / wall);
    }
    return out;
}

void report(const char* what, const std::vector<double>& percent) {
    std::printf("| %-44s | %-32s |\n", what, bench::text(bench::spreadOf(percent), "%.4f").c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 100;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    test::TempDirectory dir;
    bench::makeCalendar(dir.path(), 10000);

    std::printf("%% of one core, median (least-greatest) of %d windows of %.0f s\n\n", kWindows, seconds / kWindows);
    std::printf("| %-44s | %-32s |\n", "waiting at the month view", "CPU");
    std::printf("|%s|%s|\n", std::string(46, '-').c_str(), std::string(34, '-').c_str());
    {
        std::vector<std::unique_ptr<test::DoorProcess>> one;
        one.push_back(std::make_unique<test::DoorProcess>(dir.path(), bench::sessionOptions()));
        bench::signOn(*one.back());
        report("one caller session", shares(one, seconds));
    }
    {
        test::DoorOptions local = bench::sessionOptions();
        local.arguments = {"/LOCAL"};
        std::vector<std::unique_ptr<test::DoorProcess>> one;
        one.push_back(std::make_unique<test::DoorProcess>(dir.path(), local));
        if (!one.back()->waitFor(
                [&] { return one.back()->console().screen().rowText(1).find("Calendar") != std::string::npos; }, 30s))
            bench::fail("the local session did not come");
        report("one local session", shares(one, seconds));
    }
    {
        std::vector<std::unique_ptr<test::DoorProcess>> many;
        for (int i = 0; i < sessions; ++i) {
            many.push_back(std::make_unique<test::DoorProcess>(dir.path(), bench::sessionOptions()));
            bench::signOn(*many.back());
        }
        const std::vector<double> all = shares(many, seconds);
        const std::string total = std::to_string(sessions) + " caller sessions at once, all together";
        report(total.c_str(), all);
        std::vector<double> each;
        for (const double share : all) each.push_back(share / sessions);
        report("  the same, a node", each);
    }
    return 0;
}
