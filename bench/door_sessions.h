// Caller sessions of the real door for the benchmarks: a data directory with a calendar of a given
// size and a caller who signed on before, the door brought to its month view, and what a door
// process has cost the machine.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "platform/clock.h"
#include "support/door_process.h"
#include "support/program_run.h"

namespace vandara::bench {

inline constexpr const char* kClock = "2026-12-22 10:00:00";
inline constexpr const char* kCallerName = "JOHN SMITH:SPRINGFIELD";  // lines 10 and 11 of the drop file

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark: %s\n", what.c_str());
    std::exit(1);
}

inline void fileCheck(const std::string& what) {
    if (rt::errorCode() != 0) fail(what + ": " + rt::errorText());
}

// Opens the files while `body` runs in `dir`, as another node would.
template <typename Body>
void withFilesOf(const std::filesystem::path& dir, Body body) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        fileCheck(std::string(entry.label));
    }
    body();
    for (const auto& entry : files::openingOrder()) entry.file.close();
    std::filesystem::current_path(previous);
}

// A data directory of `items` announced items over a hundred years around today, their counts,
// and a caller who keeps their terminal settings.
inline void makeCalendar(const std::filesystem::path& dir, int64_t items) {
    if (auto failure = installDataFiles(dir)) fail(*failure);
    test::writeDoorSys(dir, test::typicalDoorSys());
    sqlite3* db = nullptr;
    if (sqlite3_open((dir / "ITEMS.DAT").c_str(), &db) != SQLITE_OK) fail("ITEMS.DAT");
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records(id, data) VALUES (?1, ?2)", -1, &insert, nullptr);
    const int32_t first = platform::civilToDayNumber(1976, 1, 1), days = 36525;
    std::mt19937 random(3);
    for (int64_t i = 1; i <= items; ++i) {
        ItemRecord item{};
        item.ilID = static_cast<int32_t>(i);
        item.s40UserName = "Caller " + std::to_string(random() % 500);
        item.ilEventDate = first + static_cast<int32_t>(random() % days);
        item.ilEventTime = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
        item.ilRemoveAfter = item.ilEventDate;
        item.ilDateAdded = first;
        item.s70Desc = "Item " + std::to_string(i);
        item.s1Announced = "Y";
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_blob(insert, 2, &item, sizeof item, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
        ItemRecord buffer;
        rt::RecordFile file(itemsLayout, (dir / "ITEMS.DAT").string(), &buffer);
        file.build();
        fileCheck("ITEMS.DAT");
    }
    withFilesOf(dir, [] {
        CTL.ilNextItemID = 0;
        files::CONTROL.get(1);
        CTL.ilNextItemID = 10'000'000;  // identifiers for the items added later
        files::CONTROL.rewrite();
        clear(USR);
        USR.s40UserName = kCallerName;
        USR.isColor = 1;
        USR.isLineWrap = 1;
        USR.isScreenLines = 24;
        USR.ibConfigured = 1;
        USR.s32Colors = CTL.s32AnsiColors;
        files::USERS.add();
        fileCheck("USERS.DAT");
    });
}

// Items another node added since the last bulletin, dated from today on.
inline void addNewItems(const std::filesystem::path& dir, int count) {
    withFilesOf(dir, [&] {
        const int32_t today = platform::civilToDayNumber(2026, 12, 22);
        files::CONTROL.get(1);
        files::ITEMS.beginBatch();
        for (int i = 0; i < count; ++i) {
            clear(ITM);
            ITM.ilID = ++CTL.ilNextItemID;
            ITM.s40UserName = "ANOTHER CALLER:ELSEWHERE";
            ITM.ilEventDate = today + i % 60;
            ITM.ilEventTime = 6480001;
            ITM.ilRemoveAfter = ITM.ilEventDate;
            ITM.s70Desc = "New item " + std::to_string(i + 1);
            files::ITEMS.add();
        }
        files::ITEMS.endBatch();
        fileCheck("new items");
        files::CONTROL.rewrite();
    });
}

inline test::DoorOptions sessionOptions() {
    test::DoorOptions options;
    options.environment = {{"VANDARA_CLOCK", kClock}};
    return options;
}

inline bool callerShows(test::DoorProcess& door, std::string_view text) {
    for (int row = 0; row < door.caller().screen().rows(); ++row)
        if (door.caller().screen().rowText(row).find(text) != std::string::npos) return true;
    return false;
}

// A caller who signed on before: no new terminal test, then the month view.
inline void signOn(test::DoorProcess& door) {
    if (!door.waitFor([&] { return door.caller().sinceMark().ends_with("do this now? y/n: "); },
                      std::chrono::seconds(30)))
        fail("the sign-on did not ask");
    door.caller().send("n");
    if (!door.waitFor([&] { return door.caller().sinceMark().ends_with("n"); })) fail("no echo of the answer");
    door.caller().send("\r");
    if (!door.waitFor([&] { return callerShows(door, "Calendar of Events for"); }, std::chrono::seconds(30)))
        fail("the month view did not come");
}

// Esc in the month view; the door then asks whether to leave.
inline void askToLeave(test::DoorProcess& door) {
    door.caller().send("\x1b");
    if (!door.waitFor([&] { return callerShows(door, "Are you sure you want to exit?"); })) fail("no exit question");
    door.settle(std::chrono::milliseconds(100));
}

// CPU time of the whole process, every thread, as the scheduler counts it.
inline double cpuSeconds(pid_t pid) {
    double total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long onCpu = 0;
        if (schedstat >> onCpu) total += static_cast<double>(onCpu) / 1e9;
    }
    return total;
}

}  // namespace vandara::bench
