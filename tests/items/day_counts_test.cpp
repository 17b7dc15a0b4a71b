// Day counts and item texts over real data files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "control/control.h"
#include "items/getmemo.h"
#include "items/lastline.h"
#include "items/updcf.h"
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
    for (Case c : {Case{rt::timeValue(17, 59), false}, {rt::timeValue(18, 0), true}, {0, false},
                   {rt::timeValue(23, 59), true}, {rt::timeValue(0, 0), false}})
        EXPECT_EQ(isEveningItem(c.time), c.evening) << c.time;
    item(date, rt::timeValue(18, 0));
    UPDCALFILE("A");
    item(date, rt::timeValue(17, 59));
    UPDCALFILE("a");
    item(date, 0);
    UPDCALFILE("A");
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{date, {2, 1}}}));
}

TEST_F(Counts, CountingOutLowersAndKeepsTheRecordAtZero) {
    item(date, rt::timeValue(19, 0));
    UPDCALFILE("A");
    UPDCALFILE("d");
    EXPECT_TRUE(test::storedCounts().empty());
    CAL.ilDate = date;
    files::CAL.get(CAL_DateKey);
    EXPECT_EQ(rt::errorCode(), 0) << "the record stays";
    EXPECT_EQ(CAL.isEveningCount, 0);
}

TEST_F(Counts, CountingOutOfADateWithoutARecordCreatesNothing) {
    item(date, 0);
    UPDCALFILE("D");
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
    closeAll();
    std::vector<std::unique_ptr<test::ChildProcess>> nodes;
    for (int n = 0; n < kNodes; ++n)
        nodes.push_back(std::make_unique<test::ChildProcess>([this](test::ChildProcess& self) {
            files::CAL.open();
            self.sendToParent(rt::errorCode());
            self.receiveFromParent();
            for (int i = 0; i < 30; ++i) {
                item(date + i % 3, i % 2 ? rt::timeValue(19, 0) : 0);
                UPDCALFILE("A");
                if (i % 3 == 2) UPDCALFILE("D");
            }
            return rt::exitStatus();
        }));
    for (auto& node : nodes) ASSERT_EQ(node->receiveFromChild(), 0);
    for (auto& node : nodes) node->sendToChild(0);
    for (auto& node : nodes) EXPECT_EQ(node->wait(), 0);
    openAll();
    // Per node: 30 in, the 10 of the third date out again.
    EXPECT_EQ(test::storedCounts(),
              (test::DateCounts{{date, {5 * kNodes, 5 * kNodes}}, {date + 1, {5 * kNodes, 5 * kNodes}}}));
    int records = 0;
    files::CAL.setToStart();
    for (files::CAL.next(); rt::errorCode() == 0; files::CAL.next()) ++records;
    EXPECT_EQ(records, 3);
}

class Texts : public test::DataFilesTest {};

TEST_F(Texts, UpdateCreatesAnEmptyTextOnceAndFindsItAfterwards) {
    GETMEMO(7, "U");
    EXPECT_EQ(MMO.ilID, 7);
    EXPECT_EQ(LASTMEMOLINE(MMO.s70Line), 0);
    MMO.s70Line[4] = "line five";
    files::MEMO.rewrite();
    clear(MMO);
    GETMEMO(7, "u");
    EXPECT_EQ(MMO.s70Line[4], "line five");
    files::MEMO.setToStart();
    files::MEMO.next();
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable) << "only one record";
}

TEST_F(Texts, ViewOfAnItemWithoutTextIsBlankAndWritesNothing) {
    MMO.s70Line[0] = "left over";
    GETMEMO(9, "V");
    EXPECT_EQ(MMO.ilID, 9);
    EXPECT_EQ(LASTMEMOLINE(MMO.s70Line), 0);
    files::MEMO.setToStart();
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable);
}

TEST_F(Texts, DeleteRemovesTheTextAndIgnoresAMissingOne) {
    GETMEMO(3, "U");
    GETMEMO(3, "D");
    GETMEMO(3, "d");
    GETMEMO(3, "V");
    EXPECT_TRUE(MMO.s70Line[0].blank());
    files::MEMO.setToStart();
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable);
}

TEST_F(Texts, LastLineIsTheLastNonBlankOne) {
    TextLines lines{};
    EXPECT_EQ(LASTMEMOLINE(lines), 0);
    lines[79] = "end";
    EXPECT_EQ(LASTMEMOLINE(lines), 80);
    lines[79] = "    ";
    lines[2] = "x";
    EXPECT_EQ(LASTMEMOLINE(lines), 3);
}

TEST_F(Texts, BadOperationsAreFatal) {
    struct Case {
        const char* op;
        const char* message;
    };
    for (Case c : {Case{"Q", "GETMEMO - invalid parameter passed"}, {nullptr, "GETMEMO - missing parameter"}}) {
        bool ended = false;
        try {
            if (c.op)
                GETMEMO(1, c.op);
            else
                GETMEMO(1);
        } catch (const rt::ControlPassed&) {
            ended = true;
        }
        EXPECT_TRUE(ended) << c.message;
        EXPECT_EQ(test::screenText(10, 1, static_cast<int>(std::strlen(c.message))), c.message);
    }
}

TEST_F(Counts, CountUpdatesAreTracedUnderDebug) {
    platform::closePrinter();
    gibDebug = 1;
    item(date, 0);
    UPDCALFILE("a");
    UPDCALFILE("D");
    UPDCALFILE("x");
    gibDebug = 0;
    platform::closePrinter();
    std::ifstream printed("VANDARA.PRN", std::ios::binary);
    std::stringstream text;
    text << printed.rdbuf();
    EXPECT_EQ(text.str(), "updcalfile receives a\n\rupdcalfile receives D\n\rupdcalfile receives x\n\r");
}

// A record that cannot be read stops the session with the file's error; nothing is written in
// its place.
class DamagedFiles : public test::CalendarTest {};

TEST_F(DamagedFiles, ACountRecordThatCannotBeReadIsNotCountedPast) {
    const int32_t date = rt::DATE(3, 6, 1993);
    add({.date = date});
    sql("CAL.DAT", "UPDATE records SET data = x'0102'");
    int status = 0;
    for (const char* op : {"A", "D"}) {
        SCOPED_TRACE(op);
        clear(ITM);
        ITM.ilEventDate = date;
        status = rt::runProgram([op] { UPDCALFILE(op); });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(test::screenText(10, 1, 33), "UPDCALFILE - DATA FILE IS DAMAGED");
    }
    EXPECT_EQ(recordsIn("CAL.DAT"), 1) << "no second record for the date";
}

TEST_F(DamagedFiles, ATextRecordThatCannotBeReadIsNotMadeAgain) {
    add({.date = rt::DATE(3, 6, 1993), .text = {"Some text"}});
    const int32_t id = ITM.ilID;
    sql("MEMO.DAT", "UPDATE records SET data = x'0102'");
    EXPECT_EQ(rt::runProgram([id] { GETMEMO(id, "U"); }), 1);
    EXPECT_EQ(test::screenText(10, 1, 30), "GETMEMO - DATA FILE IS DAMAGED");
    EXPECT_EQ(recordsIn("MEMO.DAT"), 1) << "no second text for the item";
    GETMEMO(id, "V");
    EXPECT_TRUE(MMO.s70Line[0].blank()) << "viewing a text that cannot be read shows an empty text";
}

}  // namespace
}  // namespace vandara
