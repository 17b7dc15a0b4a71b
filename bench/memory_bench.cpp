// What a caller's door holds in memory: the real door on ptys, as a BBS runs it, through a session
// on a calendar of 100,000 items (the month view, a day's list, an item, three months on, leaving),
// its peak resident set and where the pages of the set lie (the program, each library, the heap,
// the stacks, the files' shared memory), from /proc. Then eight callers at the month view at once:
// each door's share of the pages they all map (proportional set size) beside its own.
//
//   memory_bench [ITEMS]   (default 100000)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door_sessions.h"
#include "support/temp_directory.h"

using namespace vandara;
using namespace std::chrono_literals;

namespace {

// A field of /proc/PID/status in kB ("VmHWM").
int64_t statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    return -1;
}

struct Mapping {
    int64_t rss = 0, pss = 0, privateKb = 0;
};

// Resident memory by what it maps: the file's name, or [heap], [stack], [anon] ...
std::map<std::string, Mapping> mappings(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, Mapping> out;
    std::string line, name;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string perms, offset, device, inode, path;
            fields >> perms >> offset >> device >> inode;
            std::getline(fields, path);
            path.erase(0, path.find_first_not_of(' '));
            if (path.empty()) path = "[anon]";
            if (path.rfind("[stack", 0) == 0) path = "[stack]";
            const auto slash = path.rfind('/');
            name = path[0] == '[' || slash == std::string::npos ? path : path.substr(slash + 1);
            continue;
        }
        int64_t kb = 0;
        fields >> kb;
        if (first == "Rss:") out[name].rss += kb;
        if (first == "Pss:") out[name].pss += kb;
        if (first == "Private_Clean:" || first == "Private_Dirty:") out[name].privateKb += kb;
    }
    return out;
}

void report(const char* when, pid_t pid) {
    const auto maps = mappings(pid);
    Mapping total;
    for (const auto& [name, m] : maps) {
        total.rss += m.rss;
        total.pss += m.pss;
        total.privateKb += m.privateKb;
    }
    std::printf("%s: peak resident %" PRId64 " kB (VmHWM), now %" PRId64 " kB; proportional %" PRId64
                " kB, private %" PRId64 " kB\n",
                when, statusKb(pid, "VmHWM"), total.rss, total.pss, total.privateKb);
    std::vector<std::pair<std::string, Mapping>> sorted(maps.begin(), maps.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
    std::printf("| %-40s | %8s | %8s | %8s |\n", "mapping", "resident", "shared", "private");
    std::printf("|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str());
    for (const auto& [name, m] : sorted) {
        if (m.rss < 64) continue;
        std::printf("| %-40s | %8" PRId64 " | %8" PRId64 " | %8" PRId64 " |\n", name.c_str(), m.rss,
                    m.rss - m.privateKb, m.privateKb);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void waitForCaller(test::DoorProcess& door, const char* text) {
    if (!door.waitForSteady([&] { return bench::callerShows(door, text); }, 300ms, 60s))
        bench::fail(std::string("the caller never saw \"") + text + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t items = argc > 1 ? std::atoll(argv[1]) : 100000;
    test::TempDirectory dir;
    bench::makeCalendar(dir.path(), items);
    // The day counts of those items, as verify leaves them.
    bench::withFilesOf(dir.path(), [] {
        std::map<int32_t, std::pair<int16_t, int16_t>> counts;
        files::ITEMS.scanKey(ITM_DateTimeKey, [&] {
            auto& entry = counts[ITM.ilEventDate];
            ++(ITM.ilEventTime > 6480000 ? entry.second : entry.first);
        });
        files::CAL.beginBatch();
        for (const auto& [date, dayEvening] : counts) {
            clear(CAL);
            CAL.ilDate = date;
            CAL.isDayCount = dayEvening.first;
            CAL.isEveningCount = dayEvening.second;
            files::CAL.add();
        }
        files::CAL.endBatch();
        bench::fileCheck("CAL.DAT");
    });
    std::printf("%" PRId64 " items\n\n", items);

    test::DoorProcess door(dir.path(), bench::sessionOptions());
    bench::signOn(door);
    door.settle(300ms);
    report("at the month view", door.pid());

    door.caller().send("\r");  // today's list
    door.settle(500ms);
    door.caller().send("\r");  // its first item, or the question whether to add one
    door.settle(500ms);
    door.caller().send("\x1b");
    door.settle(300ms);
    door.caller().send("\x1b");
    door.settle(300ms);
    for (int month = 0; month < 3; ++month) {
        door.caller().send("\x1b[6~");  // PgDn: the next month
        door.settle(300ms);
    }
    waitForCaller(door, "Calendar of Events for");
    report("after a day's list, an item and three months", door.pid());

    bench::askToLeave(door);
    door.caller().send("y");
    const auto status = door.waitForExit(60s);
    if (!status || *status != 0) bench::fail("the door did not end well");

    constexpr int kNodes = 8;
    std::vector<std::unique_ptr<test::DoorProcess>> doors;
    for (int i = 0; i < kNodes; ++i) {
        doors.push_back(std::make_unique<test::DoorProcess>(dir.path(), bench::sessionOptions()));
        bench::signOn(*doors.back());
    }
    for (auto& node : doors) node->settle(300ms);
    int64_t resident = 0, proportional = 0, own = 0, peak = 0;
    for (auto& node : doors) {
        for (const auto& [name, m] : mappings(node->pid())) {
            resident += m.rss;
            proportional += m.pss;
            own += m.privateKb;
        }
        peak = std::max(peak, statusKb(node->pid(), "VmHWM"));
    }
    std::printf("%d callers at the month view at once, a door each: resident %" PRId64 " kB (peak %" PRId64
                " kB), proportional %" PRId64 " kB, private %" PRId64 " kB\n",
                kNodes, resident / kNodes, peak, proportional / kNodes, own / kNodes);
    for (auto& node : doors) {
        bench::askToLeave(*node);
        node->caller().send("y");
        node->waitForExit(60s);
    }
    return 0;
}
