// The end of a caller session on calendars of 10,000, 100,000 and 1,000,000 items, with nothing new
// since the last new-items bulletin and with 100 new items: from the caller's "y" to leaving, to
// " Leaving Vandara, please wait" on their screen and to the door's exit. Then 8 callers leaving
// at once on the largest calendar. The real door on ptys, as a BBS runs it.
//
//   session_end_bench [LARGEST]   (default 1000000)
#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door_sessions.h"
#include "rounds.h"
#include "support/temp_directory.h"

using namespace vandara;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;
constexpr int kNewItems = 100;
constexpr int kNodes = 8;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Ending {
    double told, gone;  // milliseconds from the "y"
};

Ending endOneSession(const std::filesystem::path& dir, bool withNewItems) {
    if (withNewItems) bench::addNewItems(dir, kNewItems);
    test::DoorProcess door(dir, bench::sessionOptions());
    bench::signOn(door);
    bench::askToLeave(door);
    door.caller().setMark();
    const auto start = Clock::now();
    door.caller().send("y");
    if (!door.waitFor([&] { return door.caller().sinceMark().find("Leaving Vandara") != std::string_view::npos; }, 60s))
        bench::fail("the caller was not told");
    const auto told = Clock::now();
    const auto status = door.waitForExit(60s);
    if (!status || *status != 0) bench::fail("the door did not end well");
    return {milliseconds(told - start), milliseconds(Clock::now() - start)};
}

// Each door's time from its "y" to its exit, the callers leaving together.
std::vector<double> endTogether(const std::filesystem::path& dir, bool withNewItems) {
    if (withNewItems) bench::addNewItems(dir, kNewItems);
    std::vector<std::unique_ptr<test::DoorProcess>> doors;
    for (int i = 0; i < kNodes; ++i) {
        doors.push_back(std::make_unique<test::DoorProcess>(dir, bench::sessionOptions()));
        bench::signOn(*doors.back());
        bench::askToLeave(*doors.back());
    }
    std::vector<Clock::time_point> asked;
    for (auto& door : doors) {
        asked.push_back(Clock::now());
        door->caller().send("y");
    }
    std::vector<double> gone(kNodes, -1);
    for (int left = kNodes; left > 0;) {
        for (int i = 0; i < kNodes; ++i) {
            if (gone[static_cast<size_t>(i)] >= 0) continue;
            if (doors[static_cast<size_t>(i)]->waitForExit(0ms)) {
                gone[static_cast<size_t>(i)] = milliseconds(Clock::now() - asked[static_cast<size_t>(i)]);
                --left;
            } else if (Clock::now() - asked[static_cast<size_t>(i)] > 120s) {
                bench::fail("a door did not end");
            }
        }
    }
    return gone;
}

std::string figure(const std::vector<double>& values) { return bench::text(bench::spreadOf(values), "%.1f"); }

}  // namespace

int main(int argc, char** argv) {
    const int64_t largest = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::vector<int64_t> sizes;
    for (int64_t size = 10000; size <= largest; size *= 10) sizes.push_back(size);
    std::vector<std::unique_ptr<test::TempDirectory>> dirs;
    for (const int64_t size : sizes) {
        dirs.push_back(std::make_unique<test::TempDirectory>());
        const auto made = Clock::now();
        bench::makeCalendar(dirs.back()->path(), size);
        std::printf("calendar of %" PRId64 " items made in %.1f s\n", size,
                    std::chrono::duration<double>(Clock::now() - made).count());
    }

    // The sizes and the two cases take turns, round after round.
    std::vector<std::vector<Ending>> endings(sizes.size() * 2);
    for (int round = 0; round < kRounds; ++round)
        for (size_t s = 0; s < sizes.size(); ++s)
            for (int turn = 0; turn < 2; ++turn) {
                const bool withNew = (round + turn) % 2 == 1;
                endings[s * 2 + (withNew ? 1 : 0)].push_back(endOneSession(dirs[s]->path(), withNew));
            }

    std::printf("\nOne caller leaving: milliseconds from the \"y\", median (least-greatest) of %d rounds\n\n", kRounds);
    std::printf("| %-32s | %-26s | %-26s |\n", "calendar", "until told \"Leaving\"", "until the door is gone");
    std::printf("|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(28, '-').c_str(),
                std::string(28, '-').c_str());
    for (size_t s = 0; s < sizes.size(); ++s)
        for (int withNew = 0; withNew < 2; ++withNew) {
            std::vector<double> told, gone;
            for (const Ending& e : endings[s * 2 + static_cast<size_t>(withNew)]) {
                told.push_back(e.told);
                gone.push_back(e.gone);
            }
            const std::string what = std::to_string(sizes[s]) + " items, " + (withNew ? "100 new" : "nothing new");
            std::printf("| %-32s | %-26s | %-26s |\n", what.c_str(), figure(told).c_str(), figure(gone).c_str());
        }

    std::printf("\n%d callers leaving at once on %" PRId64
                " items: milliseconds from each one's \"y\" to its door's exit\n\n",
                kNodes, sizes.back());
    for (int withNew = 0; withNew < 2; ++withNew) {
        std::vector<double> all;
        for (int round = 0; round < 3; ++round) {
            const auto gone = endTogether(dirs.back()->path(), withNew == 1);
            all.insert(all.end(), gone.begin(), gone.end());
        }
        std::printf("%s: %s over %zu doors\n", withNew ? "100 new items" : "nothing new", figure(all).c_str(),
                    all.size());
    }
    return 0;
}
