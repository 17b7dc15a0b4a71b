// UPDCALFILE: the day counts over real data files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "control/control.h"
#include "items/day_counts.h"
#include "platform/printer.h"
#include "support/calendar_counts.h"
#include "support/calendar_fixture.h"
#include "support/child_process.h"
#include "support/data_files_fixture.h"
#include "support/scripted_session.h"
#include "values/dates.h"
#include "values/times.h"

#include <fstream>
#include <sstream>

namespace vandara {
namespace {

// Checks how UPDCALFILE turns the date and time of the item in ITM into a day count and an evening
// count for that date in the CAL file. A test fills ITM, passes an operation letter and reads the
// counts back: "A" counts in, "D" counts out, in either case of letter, and the other operations
// tried change nothing. The tests end with several processes counting at once, the debug trace,
// and a damaged record that must stop the program.
class Counts : public test::DataFilesTest {
protected:
    static void item(int32_t date, int32_t time) {
        clear(ITM);
        ITM.ilEventDate = date;
        ITM.ilEventTime = time;
    }
    const int32_t date = rt::DATE(3, 6, 1993);
};

TEST_F(Counts, DayAndEveningFollowTheTime) {
    struct Case {
        int32_t time;
        bool evening;
    };
    // The evening starts at 18:00 sharp; midnight and a time of 0 count as day.
    for (Case c : {Case{rt::timeValue(17, 59), false}, {rt::timeValue(18, 0), true}, {0, false},
                   {rt::timeValue(23, 59), true}, {rt::timeValue(0, 0), false}})
        EXPECT_EQ(isEveningItem(c.time), c.evening) << c.time;
    item(date, rt::timeValue(18, 0));
    UPDCALFILE("A");
    item(date, rt::timeValue(17, 59));
    UPDCALFILE("a");
    item(date, 0);
    UPDCALFILE("A");
    // The day count comes first: two from 17:59 and 0, and one evening item from 18:00.
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{date, {2, 1}}}));
}

TEST_F(Counts, CountingOutLowersAndKeepsTheRecordAtZero) {
    item(date, rt::timeValue(19, 0));
    UPDCALFILE("A");
    UPDCALFILE("d");
    EXPECT_TRUE(test::storedCounts().empty());
    // storedCounts shows nothing for a date whose counts are both zero, so the record itself is
    // fetched by its date key to prove that it is still there.
    CAL.ilDate = date;
    files::CAL.get(CAL_DateKey);
    EXPECT_EQ(rt::errorCode(), 0) << "the record stays";
    EXPECT_EQ(CAL.isEveningCount, 0);
}

TEST_F(Counts, CountingOutOfADateWithoutARecordCreatesNothing) {
    item(date, 0);
    UPDCALFILE("D");
    // Reads the first record in the file, whatever its date; the error shows that there is none.
    files::CAL.setToStart();
    files::CAL.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable);
}

TEST_F(Counts, AnyOtherOperationDoesNothing) {
    item(date, 0);
    for (const char* op : {"X", "", " "}) UPDCALFILE(op);
    EXPECT_TRUE(test::storedCounts().empty());
}

// Nodes counting items into and out of the same dates at once, the first count of each date
// among them: every adjustment lands, and no date gets a second record.
TEST_F(Counts, NodesCountingTheSameDatesAtOnceLoseNoAdjustment) {
    constexpr int kNodes = 8;
    // Closed before the child processes start, since each of them opens CAL for itself.
    closeAll();
    std::vector<std::unique_ptr<test::ChildProcess>> nodes;
    for (int n = 0; n < kNodes; ++n)
        nodes.push_back(std::make_unique<test::ChildProcess>([this](test::ChildProcess& self) {
            files::CAL.open();
            self.sendToParent(rt::errorCode());
            self.receiveFromParent();
            // i % 3 picks the date and i % 2 the time, so each date gets ten items per node, five
            // by day and five in the evening. The third date's items are counted out again at once
            // and end at zero.
            for (int i = 0; i < 30; ++i) {
                item(date + i % 3, i % 2 ? rt::timeValue(19, 0) : 0);
                UPDCALFILE("A");
                if (i % 3 == 2) UPDCALFILE("D");
            }
            return rt::exitStatus();
        }));
    // A starting gate: every node has reported its file open before the first is released, so they
    // compete for creating each date's record too.
    for (auto& node : nodes) ASSERT_EQ(node->receiveFromChild(), 0);
    for (auto& node : nodes) node->sendToChild(0);
    for (auto& node : nodes) EXPECT_EQ(node->wait(), 0);
    openAll();
    // Per node: 30 in, the 10 of the third date out again.
    EXPECT_EQ(test::storedCounts(),
              (test::DateCounts{{date, {5 * kNodes, 5 * kNodes}}, {date + 1, {5 * kNodes, 5 * kNodes}}}));
    // Walks the file itself because storedCounts leaves out the third date, whose counts are zero.
    // Three records for three dates means that no two nodes created the same one.
    int records = 0;
    files::CAL.setToStart();
    for (files::CAL.next(); rt::errorCode() == 0; files::CAL.next()) ++records;
    EXPECT_EQ(records, 3);
}

TEST_F(Counts, CountUpdatesAreTracedUnderDebug) {
    platform::closePrinter();
    gibDebug = 1;
    item(date, 0);
    UPDCALFILE("a");
    UPDCALFILE("D");
    // An operation that counts nothing is traced as well, and each letter is printed as it was
    // passed.
    UPDCALFILE("x");
    gibDebug = 0;
    // Closing the printer completes the file before it is read.
    platform::closePrinter();
    std::ifstream printed("VANDARA.PRN", std::ios::binary);
    std::stringstream text;
    text << printed.rdbuf();
    EXPECT_EQ(text.str(), "updcalfile receives a\n\rupdcalfile receives D\n\rupdcalfile receives x\n\r");
}

// A record that cannot be read stops the session with the file's error; nothing is written in
// its place.
using DamagedFiles = test::CalendarTest;

TEST_F(DamagedFiles, ACountRecordThatCannotBeReadIsNotCountedPast) {
    const int32_t date = rt::DATE(3, 6, 1993);
    add({.date = date});
    // The record stays in place but its contents become two bytes, too few to be read as counts.
    sql("CAL.DAT", "UPDATE records SET data = x'0102'");
    int status = 0;
    for (const char* op : {"A", "D"}) {
        SCOPED_TRACE(op);
        clear(ITM);
        ITM.ilEventDate = date;
        // runProgram turns the stop into an exit status, so the test goes on and can try the
        // second operation on the same damaged record.
        status = rt::runProgram([op] { UPDCALFILE(op); });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(test::screenText(10, 1, 33), "UPDCALFILE - DATA FILE IS DAMAGED");
    }
    EXPECT_EQ(recordsIn("CAL.DAT"), 1) << "no second record for the date";
}

}  // namespace
}  // namespace vandara
