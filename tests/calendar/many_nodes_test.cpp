// Many nodes on one set of data files at once, on each engine: items added through the item form,
// moved to another date and removed through the day list, all on the same few dates; and items
// added by the recurring events on the same dates. The counts must come out as a recount of the
// items gives them, with one count record per date.
#include <sqlite3.h>

#include <memory>

#include "calendar/day_list.h"
#include "calendar/item_form.h"
#include "sysop/recurring_events.h"
#include "sysop/recurring_events_form.h"
#include "support/calendar_fixture.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

namespace key = rt::key;

constexpr int kNodes = 8;
constexpr int kRounds = 24;

// A date as typed into a date field: mmddyy.
std::string typed(int32_t date) {
    std::string digits = rt::mmddyy(date);
    std::erase(digits, '/');
    return digits;
}

// The number of CAL.DAT records of each date, zero counts included.
std::map<int32_t, int> countRecordsPerDate() {
    std::map<int32_t, int> records;
    files::CAL.setToStart(CAL_DateKey);
    for (files::CAL.next(); rt::errorCode() == 0; files::CAL.next()) ++records[CAL.ilDate];
    return records;
}

class ManyNodes : public OnEachEngine<CalendarTest> {
protected:
    // One node's round on the date: two items added (a day and an evening one), the first item of
    // the date moved to the next date, the first item of the date removed. Each screen gets the
    // keys of every way it can go, as other nodes change the date under it: the list may have
    // lost its highlighted item, or the whole date, and then offers a new item at once.
    static void round(int32_t date, int node) {
        for (const char* time : {"0900", "1930"}) {
            ScriptedSession script;
            script.press(key::Tab).type(time).press(key::Tab).type("Node " + std::to_string(node)).press(key::F(9));
            gisAction = kActionAdd;
            gilSelDate = date;
            rt::runProgram(UPD_CAL);
        }
        {
            ScriptedSession script;
            script.type("c").type(typed(date + 1)).press(key::F(9)).press(key::F(10)).press(key::Esc);
            gilSelDate = date;
            rt::runProgram(SHOWDAY);
        }
        {
            ScriptedSession script;
            script.type("ry").press(key::F(10)).press(key::Esc);
            gilSelDate = date;
            rt::runProgram(SHOWDAY);
        }
    }
};

// Every node in a process of its own, started together, each running its body.
void runNodes(const std::function<void(int node)>& body) {
    std::vector<std::unique_ptr<ChildProcess>> nodes;
    for (int node = 0; node < kNodes; ++node) {
        nodes.push_back(std::make_unique<ChildProcess>([&body, node](ChildProcess& self) {
            if (!openedAll()) return 10;
            self.sendToParent(0);
            self.receiveFromParent();  // all start together
            body(node);
            return rt::exitStatus();
        }));
    }
    for (auto& node : nodes) ASSERT_EQ(node->receiveFromChild(), 0);
    for (auto& node : nodes) node->sendToChild(0);
    for (auto& node : nodes) EXPECT_EQ(node->wait(), 0);
}

TEST_P(ManyNodes, EightNodesAddingMovingAndRemovingOnTheSameDatesKeepTheCountsTrue) {
    const int32_t first = rt::DATE(3, 1, 2022);
    closeAll();
    // Every round is a new date, so the nodes meet on dates that have no count record yet.
    runNodes([first](int node) {
        for (int r = 0; r < kRounds; ++r) round(first + r, node);
    });

    openAll();
    EXPECT_GT(storedItems().size(), 0u);
    expectCountsMatchItems();
    for (const auto& [date, records] : countRecordsPerDate()) EXPECT_EQ(records, 1) << "records for day " << date;
}

// Each node schedules a daily event over the same weeks: every occurrence an item counted in.
TEST_P(ManyNodes, EightNodesSchedulingRecurringEventsOnTheSameDatesKeepTheCountsTrue) {
    constexpr int kDays = 40;
    const int32_t first = rt::DATE(5, 2, 2022);
    closeAll();
    runNodes([first](int node) {
        gs6Frequency = "Daily";
        gilEventTime = node % 2 ? rt::timeValue(19, 0) : 0;
        gilStartDate = first;
        gilEndDate = first + kDays - 1;
        gs70Desc = "Node " + std::to_string(node);
        ScriptedSession script;
        script.type("y").press(key::Esc);
        rt::runProgram(ADDEVENTS);
        if (!script.finished()) rt::setExitStatus(11);
    });

    openAll();
    EXPECT_EQ(storedItems().size(), static_cast<size_t>(kNodes * kDays));
    expectCountsMatchItems();
    EXPECT_EQ(storedCounts()[first], (std::pair<int, int>{kNodes / 2, kNodes / 2}));
    for (const auto& [date, records] : countRecordsPerDate()) EXPECT_EQ(records, 1) << "records for day " << date;
}

INSTANTIATE_TEST_SUITE_P(Engines, ManyNodes, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
