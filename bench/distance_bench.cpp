// The door on a PostgreSQL server at a distance: the round trips of a month change, a day opened,
// the item form's opening and saves, and a caller's sign-on up to the month view, with the server
// behind a link of 0 and of 20 ms round trip (a network namespace of the benchmark's own, its
// delay made by vde2's wirefilter: tests/support/server_lab). A figure's round trips are the time
// the 20 ms link adds to it, in round trips; beside them, the exchanges the door counted.
//
//   distance_bench [ROUNDS]   (default 21; needs what the network tests need)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calendar/day_page.h"
#include "calendar/item_form.h"
#include "calendar/month_screen.h"
#include "context/globals.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "forms/keyboard.h"
#include "items/day_counts.h"
#include "platform/clock.h"
#include "rounds.h"
#include "storage/postgres_connection.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/program_run.h"
#include "support/scripted_session.h"
#include "support/server_lab.h"
#include "support/temp_directory.h"
#include "support/vterm_terminal.h"
#include "values/dates.h"

using namespace vandara;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "distance_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(const char* what) {
    if (rt::errorCode() != 0) fail(std::string(what) + ": " + rt::errorText());
}

const char* const kNow = "2026-12-22 10:00:00";
const std::string kCaller = "JOHN SMITH:SPRINGFIELD";  // as the typical drop file names the caller

// A calendar of 2,000 items over the two years around today, and the caller signed on before.
void storeCalendar(const std::string& database) {
    setenv("VANDARA_DATABASE", database.c_str(), 1);
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        check("open");
    }
    std::map<int32_t, std::pair<int, int>> counts;
    const int32_t first = rt::DATE(1, 1, 2026);
    files::ITEMS.beginBatch();
    for (int i = 1; i <= 2000; ++i) {
        clear(ITM);
        ITM.ilID = i;
        ITM.s40UserName = i % 2 ? kCaller : "ANOTHER CALLER:ELSEWHERE";
        ITM.ilEventDate = first + (i * 37) % 730;
        ITM.ilEventTime = i % 3 ? 1 + (i % 20) * 360000 : 0;
        ITM.ilRemoveAfter = ITM.ilEventDate;
        ITM.s70Desc = "Item " + std::to_string(i);
        ITM.s1Announced = "Y";
        files::ITEMS.add();
        check("item");
        auto& [day, evening] = counts[ITM.ilEventDate];
        ++(isEveningItem(ITM.ilEventTime) ? evening : day);
    }
    files::ITEMS.endBatch();
    files::CAL.beginBatch();
    for (const auto& [date, dayEvening] : counts) {
        clear(CAL);
        CAL.ilDate = date;
        CAL.isDayCount = static_cast<int16_t>(dayEvening.first);
        CAL.isEveningCount = static_cast<int16_t>(dayEvening.second);
        files::CAL.add();
    }
    files::CAL.endBatch();
    files::CONTROL.get(1);
    CTL.ilNextItemID = 2000;
    files::CONTROL.rewrite();
    clear(USR);
    USR.s40UserName = kCaller;
    USR.isColor = USR.isLineWrap = 1;
    USR.isScreenLines = 24;
    USR.ibConfigured = 1;
    files::USERS.add();
    check("user");
    for (const auto& entry : files::openingOrder()) entry.file.close();
    unsetenv("VANDARA_DATABASE");
}

// Milliseconds of each round, and the exchanges of the last.
struct Measured {
    std::vector<double> ms;
    uint64_t exchanges = 0;
};

Measured measure(int rounds, const std::function<void(int)>& work) {
    Measured measured;
    for (int i = 0; i < rounds; ++i) {
        const uint64_t before = rt::pg::Connection::roundTrips();
        const auto start = Clock::now();
        work(i);
        measured.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        measured.exchanges = rt::pg::Connection::roundTrips() - before;
    }
    return measured;
}

// The item form for a new item on the date, or a change of the item in ITM: its description
// typed and saved with F9. Times the opening (to the form's first wait) and the save (from F9 to
// the form's return).
std::pair<double, double> throughTheForm(int32_t date, bool change, const std::string& desc, uint64_t& saveExchanges) {
    gisAction = change ? kActionChange : kActionAdd;
    gilSelDate = date;
    Clock::time_point start = Clock::now(), opened, saving;
    uint64_t before = 0;
    test::ScriptedSession script;
    script.then([&] { opened = Clock::now(); });
    script.press(rt::key::Tab).press(rt::key::Tab);
    for (char c : desc) script.press(c);
    script.then([&] {
        before = rt::pg::Connection::roundTrips();
        saving = Clock::now();
    });
    script.press(rt::key::F(9));
    rt::runProgram(UPD_CAL);
    const auto done = Clock::now();
    saveExchanges = rt::pg::Connection::roundTrips() - before;
    if (gisAction != kActionSaved) fail("the item was not saved");
    return {std::chrono::duration<double, std::milli>(opened - start).count(),
            std::chrono::duration<double, std::milli>(done - saving).count()};
}

struct Figure {
    std::string what;
    double ms = 0;
    uint64_t exchanges = 0;
};

// The calendar's operations in a node of the lab, each a median of its rounds.
std::vector<Figure> nodeFigures(const test::ServerLab& lab, int rounds) {
    test::ChildProcess node([&](test::ChildProcess& self) {
        if (!lab.enterAsNode()) return 10;
        setenv("VANDARA_DATABASE", lab.nodeSetting().c_str(), 1);
        setenv("VANDARA_CLOCK", kNow, 1);
        setenv("VANDARA_LOG", "none", 1);
        gs40UserName = kCaller;
        for (const auto& entry : files::openingOrder()) {
            entry.file.open();
            check("open");
        }
        rt::setKeyTranslation(rt::key::F(9), rt::key::CtrlEnter);
        rt::setHoldTime(std::chrono::seconds(60));
        const auto send = [&](const Measured& m) {
            self.sendToParent(static_cast<int64_t>(bench::spreadOf(m.ms).median * 1000));
            self.sendToParent(static_cast<int64_t>(m.exchanges));
        };
        calendar::MonthScreen screen;
        screen.open();
        send(measure(rounds, [&](int i) { screen.drawMonth(1 + i % 12, 2026); }));
        screen.close();
        send(measure(rounds, [&](int i) {
            calendar::DayPage page(rt::DATE(1, 1, 2026) + (i * 37) % 700);
            page.loadFirst();
        }));
        std::vector<double> opening, adding, changing;
        uint64_t addExchanges = 0, changeExchanges = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto [open, save] =
                throughTheForm(rt::DATE(12, 22, 2026), false, "New " + std::to_string(i), addExchanges);
            opening.push_back(open);
            adding.push_back(save);
            // The item just added, its description changed on the same date.
            files::ITEMS.get(files::ITEMS.pointer());
            check("get");
            changing.push_back(throughTheForm(0, true, "Changed " + std::to_string(i), changeExchanges).second);
        }
        send({opening, 0});
        send({adding, addExchanges});
        send({changing, changeExchanges});
        return 0;
    });
    std::vector<Figure> figures;
    for (const char* what : {"a month change (drawn)", "a day opened (its first page)", "the item form opened for a new item",
                             "a new item saved", "a change saved (same date)"}) {
        const auto ms = node.receiveFromChild(std::chrono::minutes(10));
        const auto exchanges = node.receiveFromChild();
        if (!ms || !exchanges) fail("the node did not report");
        figures.push_back({what, static_cast<double>(*ms) / 1000, static_cast<uint64_t>(*exchanges)});
    }
    if (node.wait() != 0) fail("the node failed");
    return figures;
}

std::string text(const test::VtermTerminal& screen) {
    std::string all;
    for (int row = 0; row < screen.rows(); ++row) all += screen.rowText(row) + "\n";
    return all;
}

// The real door for a caller: from its start to the sign-on's question, and from the caller's
// answer to the month view on the screen, in milliseconds; the median of the rounds.
Figure signOn(const test::ServerLab& lab, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        test::TempDirectory dir;
        test::writeDoorSys(dir.path(), test::typicalDoorSys());
        test::DoorOptions options;
        options.program = lab.program();
        options.arguments = lab.runAsNode(VANDARA_BINARY);
        options.environment = {{"VANDARA_CLOCK", kNow}, {"VANDARA_DATABASE", lab.nodeSetting()}, {"VANDARA_LOG", "none"}};
        const auto start = Clock::now();
        test::DoorProcess door(dir.path(), options);
        const auto asked = [&] { return text(door.caller().screen()).find("Do you want to do this now?") != std::string::npos; };
        if (!door.waitFor(asked, std::chrono::seconds(60))) fail("no sign-on question\n" + text(door.caller().screen()));
        const auto question = Clock::now();
        door.caller().send("n\r");
        const auto month = [&] { return text(door.caller().screen()).find("DECEMBER 2026") != std::string::npos; };
        if (!door.waitFor(month, std::chrono::seconds(60))) fail("no month view\n" + text(door.caller().screen()));
        const auto shown = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>((question - start) + (shown - question)).count());
        door.terminate();
        door.waitForExit(std::chrono::seconds(30));
    }
    return {"a caller's sign-on to the month view", bench::spreadOf(ms).median, 0};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    std::map<int, std::vector<Figure>> byDelay;
    for (const int oneWay : {0, 10}) {
        test::ServerLab lab({.networkDelayMs = oneWay});
        if (!lab.failure().empty()) fail(lab.failure());
        if (auto failure = installDatabase(lab.sqlSetting())) fail(*failure);
        storeCalendar(lab.sqlSetting());
        std::vector<Figure> figures = nodeFigures(lab, rounds);
        figures.push_back(signOn(lab, std::max(3, rounds / 4)));
        byDelay[2 * oneWay] = figures;
    }
    std::printf("| %-40s | %10s | %10s | %11s | %9s |\n", "median of the rounds", "0 ms (ms)", "20 ms (ms)",
                "round trips", "exchanges");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(13, '-').c_str(), std::string(11, '-').c_str());
    for (size_t i = 0; i < byDelay[0].size(); ++i) {
        const Figure& near = byDelay[0][i];
        const Figure& far = byDelay[20][i];
        std::printf("| %-40s | %10.2f | %10.2f | %11.2f | %9s |\n", near.what.c_str(), near.ms, far.ms,
                    (far.ms - near.ms) / 20.0, near.exchanges ? std::to_string(near.exchanges).c_str() : "");
    }
    return 0;
}
