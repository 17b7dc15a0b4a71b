// A caller's session ending every way it can while an item's change form is open: the caller
// hangs up, their time runs out, the BBS sends SIGTERM or SIGHUP, or the node is killed. The
// item stays counted on its date, and the next caller reaches it from the month view.
#include <csignal>

#include "caller_session_fixture.h"
#include "support/calendar_counts.h"

namespace vandara::test {
namespace {

const int32_t kToday = platform::civilToDayNumber(2026, 12, 22);  // the fixture's clock

struct Ending {
    const char* name;
    const char* minutes;  // line 19 of the drop file
    std::function<void(DoorProcess&)> end;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndingWithTheFormOpen : public CallerSession, public ::testing::WithParamInterface<Ending> {
protected:
    // An item of this caller's on today's date, counted in.
    void storeOwnItem() {
        withOpen({&files::CONTROL, &files::ITEMS, &files::CAL}, [&] {
            clear(ITM);
            ITM.ilID = NEXTID("I");
            ITM.s40UserName = kName;
            ITM.ilEventDate = kToday;
            ITM.ilRemoveAfter = kToday;
            ITM.ilEventTime = 6480001 - 360000;  // 17:00
            ITM.s70Desc = "Carol singing";
            files::ITEMS.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
            UPDCALFILE("A");
        });
    }

    // Signed on, in the month view with today highlighted.
    void signOn() {
        ASSERT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
        type("n\r");
        ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    }

    // Today's counts in the month view (the 22nd's cell).
    ::testing::AssertionResult todayShows(std::string_view counts) { return callerSees(14, 20, counts); }

    std::pair<DateCounts, DateCounts> countsAndRecount() {
        std::pair<DateCounts, DateCounts> both;
        withOpen({&files::ITEMS, &files::CAL}, [&] { both = {storedCounts(), recountedCounts()}; });
        return both;
    }
};

TEST_P(EndingWithTheFormOpen, LeavesTheItemCountedAndReachable) {
    const Ending& ending = GetParam();
    storeOwnItem();
    storeUser({});
    doorSys[18] = ending.minutes;
    start();
    signOn();
    ASSERT_TRUE(todayShows(" (1/0) "));
    type("\r");
    ASSERT_TRUE(callerSees(5, 15, "Carol singing"));
    type("c");
    ASSERT_TRUE(callerSees(1, 31, "Update Calendar Item"));
    type("\r");
    type("2000");  // half-way through a change
    ASSERT_TRUE(callerSees(2, 51, "20:00"));

    ending.end(*door);
    ASSERT_TRUE(door->waitForExit(std::chrono::seconds(90))) << "the door did not end";
    const auto [counts, recount] = countsAndRecount();
    EXPECT_EQ(counts, recount);
    EXPECT_EQ(counts.at(kToday), std::make_pair(1, 0));

    doorSys = typicalDoorSys();
    start();
    signOn();
    EXPECT_TRUE(todayShows(" (1/0) "));
    type("\r");
    EXPECT_TRUE(callerSees(5, 15, "Carol singing")) << "the next caller reaches the item";
    EXPECT_TRUE(callerSees(5, 7, " 5:00PM")) << "unchanged";
    type("\x1b");
    leaveTheCalendar();
    expectEndedThroughDone();
}

const Ending kEndings[] = {
    {"HangUp", "30", [](DoorProcess& door) { door.caller().hangUp(); }},
    {"TimeRunsOut", "1", [](DoorProcess&) {}},
    {"Sigterm", "30", [](DoorProcess& door) { door.terminate(); }},
    {"Sighup", "30", [](DoorProcess& door) { ::kill(door.pid(), SIGHUP); }},
    {"Sigkill", "30", [](DoorProcess& door) { ::kill(door.pid(), SIGKILL); }},
};
INSTANTIATE_TEST_SUITE_P(Endings, EndingWithTheFormOpen, ::testing::ValuesIn(kEndings),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vandara::test
