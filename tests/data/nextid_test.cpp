// NEXTID: identifiers from the control record, one node or many at once; its fatal exits; and the
// files that a node killed in the middle of its writes leaves behind.
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <csignal>
#include <numeric>
#include <set>

#include "data/nextid.h"
#include "support/data_files_fixture.h"
#include "runtime/control.h"
#include "support/child_process.h"
#include "support/integrity_check.h"
#include "support/scripted_session.h"

namespace vandara::test {
namespace {

int32_t storedCounter() {
    files::CONTROL.get(1);
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    return CTL.ilNextItemID;
}

TEST_F(DataFilesTest, NextIdCountsOnFromTheDeliveredValueInEitherCase) {
    EXPECT_EQ(NEXTID("I"), 1);
    EXPECT_EQ(NEXTID("i"), 2);
    EXPECT_EQ(NEXTID("I"), 3);
    CTL.ilNextItemID = 0;
    EXPECT_EQ(storedCounter(), 3);
}

TEST_F(DataFilesTest, NextIdWithABadKindEndsTheSessionAndLeavesTheCounter) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"another kind", [] { NEXTID("X"); }, "NEXTID - invalid parameter"},
        {"an empty kind", [] { NEXTID(""); }, "NEXTID - invalid parameter"},
        {"no kind", [] { NEXTID(); }, "NEXTID - missing parameter"},
    };
    NEXTID("I");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool returned = false;
        const int status = rt::runProgram([&] {
            c.call();
            returned = true;
        });
        EXPECT_FALSE(returned);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(screenText(10, 1, static_cast<int>(c.message.size())), c.message);
        EXPECT_EQ(storedCounter(), 1);
    }
}

// The counter is a signed 32-bit number: the one after the last would be negative and sort before
// every item. The last one is handed out, then the session ends with a message and the counter
// stays, free for the next node to find in the same state.
TEST_F(DataFilesTest, NextIdStopsAtTheLastIdentifierInsteadOfWrapping) {
    files::CONTROL.get(1);
    CTL.ilNextItemID = std::numeric_limits<int32_t>::max() - 1;
    files::CONTROL.rewrite();
    EXPECT_EQ(NEXTID("I"), std::numeric_limits<int32_t>::max());
    const int status = rt::runProgram([] { NEXTID("I"); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(screenText(10, 1, 33), "NEXTID - NO ITEM IDENTIFIERS LEFT");
    EXPECT_EQ(storedCounter(), std::numeric_limits<int32_t>::max());
    sqlite3* db = nullptr;
    sqlite3_open_v2("CONTROL.DAT", &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* holds = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM holds", -1, &holds, nullptr);
    ASSERT_EQ(sqlite3_step(holds), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(holds, 0), 0) << "the hold was given up";
    sqlite3_finalize(holds);
    sqlite3_close(db);
}

TEST_F(DataFilesTest, NextIdEndsTheSessionWhenTheControlRecordIsMissing) {
    files::CONTROL.get(1);
    files::CONTROL.remove();
    const int status = rt::runProgram([] { NEXTID("I"); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(screenText(10, 1, 25), "NEXTID - RECORD NOT FOUND");
}

// Eight nodes, each taking a thousand identifiers as fast as it can from one CONTROL.DAT.
TEST_F(DataFilesTest, NodesTakingIdentifiersAtOnceNeverShareOne) {
    closeAll();
    constexpr int kNodes = 8, kEach = 1000;
    std::vector<std::unique_ptr<ChildProcess>> nodes;
    for (int n = 0; n < kNodes; ++n) {
        nodes.push_back(std::make_unique<ChildProcess>([](ChildProcess& self) {
            files::CONTROL.open();
            if (rt::errorCode() != 0) return 10;
            for (int i = 0; i < kEach; ++i) self.sendToParent(NEXTID("I"));
            return 0;
        }));
    }
    std::vector<int64_t> issued;
    for (auto& node : nodes) {
        while (auto id = node->receiveFromChild()) issued.push_back(*id);
        EXPECT_EQ(node->wait(), 0);
    }
    std::sort(issued.begin(), issued.end());
    std::vector<int64_t> expected(kNodes * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(issued, expected);
    openAll();
    EXPECT_EQ(storedCounter(), kNodes * kEach);
}

// A node killed while it adds items: every add that had returned is in the file, and the files
// pass SQLite's own check.
TEST_F(DataFilesTest, AWriterKilledInALoopOfAddsLosesNothingThatWasAdded) {
    closeAll();
    ChildProcess writer([](ChildProcess& self) {
        files::ITEMS.open();
        files::CONTROL.open();
        for (int i = 0;; ++i) {
            clear(ITM);
            ITM.ilID = NEXTID("I");
            ITM.ilEventDate = 69765 + i % 40;
            ITM.s70Desc = "item " + std::to_string(ITM.ilID);
            files::ITEMS.add();
            if (rt::errorCode() != 0) return 10;
            self.sendToParent(ITM.ilID);
        }
    });
    std::set<int64_t> added;
    while (added.size() < 300) {
        auto id = writer.receiveFromChild();
        ASSERT_TRUE(id);
        added.insert(*id);
    }
    writer.kill(SIGKILL);
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);

    for (const char* name : {"ITEMS.DAT", "CONTROL.DAT"}) EXPECT_EQ(integrityCheck(name), "ok") << name;
    openAll();
    std::set<int64_t> stored;
    files::ITEMS.setToStart(ITM_IDKey);
    while (files::ITEMS.next(), rt::errorCode() == 0) stored.insert(ITM.ilID);
    EXPECT_TRUE(std::includes(stored.begin(), stored.end(), added.begin(), added.end()));
    EXPECT_GE(storedCounter(), *stored.rbegin()) << "no identifier in the file can be handed out again";
}

}  // namespace
}  // namespace vandara::test
