// NEXTID: identifiers from the control record, one node or many at once, one at a time or in blocks;
// its fatal exits; and the files that a node killed in the middle of its writes leaves behind.
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <csignal>
#include <numeric>
#include <set>

#include "data/item_ids.h"
#include "support/data_files_fixture.h"
#include "control/control.h"
#include "support/child_process.h"
#include "support/integrity_check.h"
#include "support/scripted_session.h"

namespace vandara::test {
namespace {

using NextIdOnEachEngine = OnEachEngine<DataFilesTest>;

// SQLite's own check of the files, on that engine.
void expectSqliteFilesSound(Engine engine, std::initializer_list<const char*> names) {
    if (engine != Engine::Sqlite) return;
    for (const char* name : names) EXPECT_EQ(integrityCheck(name), "ok") << name;
}

int64_t recordsOf(rt::RecordFile& file) {
    int64_t count = 0;
    file.setToStart();
    while (file.next(), rt::errorCode() == 0) ++count;
    return count;
}

int32_t storedCounter() {
    files::CONTROL.get(1);
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    return CTL.ilNextItemID;
}

TEST_P(NextIdOnEachEngine, NextIdCountsOnFromTheDeliveredValueInEitherCase) {
    EXPECT_EQ(NEXTID("I"), 1);
    EXPECT_EQ(NEXTID("i"), 2);
    EXPECT_EQ(NEXTID("I"), 3);
    CTL.ilNextItemID = 0;
    EXPECT_EQ(storedCounter(), 3);
}

// A writer of many items takes their identifiers in one step: a block the counter skips, all of
// it or, where the last identifiers would not reach, none.
TEST_P(NextIdOnEachEngine, ABlockOfIdentifiersComesInOneStepOrNotAtAll) {
    EXPECT_EQ(NEXTID("I"), 1);
    EXPECT_EQ(takeItemIds(5), 2);
    EXPECT_EQ(NEXTID("I"), 7);
    EXPECT_EQ(takeItemIds(1), 8);
    EXPECT_EQ(storedCounter(), 8);

    files::CONTROL.get(1);
    CTL.ilNextItemID = std::numeric_limits<int32_t>::max() - 3;
    files::CONTROL.rewrite();
    const int status = rt::runProgram([] { takeItemIds(4); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(screenText(10, 1, 33), "NEXTID - NO ITEM IDENTIFIERS LEFT");
    EXPECT_EQ(storedCounter(), std::numeric_limits<int32_t>::max() - 3);
    EXPECT_EQ(takeItemIds(3), std::numeric_limits<int32_t>::max() - 2);
    EXPECT_EQ(storedCounter(), std::numeric_limits<int32_t>::max());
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
TEST_P(NextIdOnEachEngine, NodesTakingIdentifiersAtOnceNeverShareOne) {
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

// A node killed while it adds items: every add that had returned is in the file, and SQLite files
// pass SQLite's own check.
TEST_P(NextIdOnEachEngine, AWriterKilledInALoopOfAddsLosesNothingThatWasAdded) {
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

    expectSqliteFilesSound(engine(), {"ITEMS.DAT", "CONTROL.DAT"});
    openAll();
    std::set<int64_t> stored;
    files::ITEMS.setToStart(ITM_IDKey);
    while (files::ITEMS.next(), rt::errorCode() == 0) stored.insert(ITM.ilID);
    EXPECT_TRUE(std::includes(stored.begin(), stored.end(), added.begin(), added.end()));
    EXPECT_GE(storedCounter(), *stored.rbegin()) << "no identifier in the file can be handed out again";
}

// A node killed in the middle of a batch of items, their texts and their counts, written together
// as the item form saves them: nothing of the batch is in the files, what came before is, and the
// other nodes go on writing.
TEST_P(NextIdOnEachEngine, AWriterKilledInTheMiddleOfABatchLeavesNoneOfIt) {
    clear(ITM);
    ITM.ilID = NEXTID("I");
    ITM.s70Desc = "before";
    files::ITEMS.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    closeAll();
    ChildProcess writer([](ChildProcess& self) {
        for (const auto& entry : files::openingOrder()) {
            entry.file.open();
            if (rt::errorCode() != 0) return 10;
        }
        std::vector<int32_t> ids;  // taken first, as the item form takes one when it opens
        for (int i = 0; i < 50; ++i) ids.push_back(NEXTID("I"));
        for (rt::RecordFile* file : {&files::ITEMS, &files::MEMO, &files::CAL}) file->beginBatch();
        for (int i = 0; i < 50; ++i) {
            clear(ITM);
            ITM.ilID = ids[static_cast<size_t>(i)];
            ITM.ilEventDate = 69765 + i;
            ITM.s70Desc = "in the batch";
            files::ITEMS.add();
            clear(MMO);
            MMO.ilID = ITM.ilID;
            files::MEMO.add();
            clear(CAL);
            CAL.ilDate = ITM.ilEventDate;
            CAL.isDayCount = 1;
            files::CAL.add();
            if (rt::errorCode() != 0) return 11;
        }
        self.sendToParent(1);
        self.receiveFromParent();  // killed while it waits here, its batch open
        return 12;
    });
    ASSERT_EQ(writer.receiveFromChild(), 1);
    writer.kill(SIGKILL);
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);

    expectSqliteFilesSound(engine(), {"ITEMS.DAT", "MEMO.DAT", "CAL.DAT", "CONTROL.DAT"});
    openAll();
    EXPECT_EQ(recordsOf(files::ITEMS), 1);
    files::ITEMS.get(rt::RecordPointer{1});
    EXPECT_EQ(ITM.s70Desc, "before");
    EXPECT_EQ(recordsOf(files::MEMO), 0);
    EXPECT_EQ(recordsOf(files::CAL), 0);
    EXPECT_EQ(storedCounter(), 51) << "the identifiers were issued before the batch";

    clear(ITM);
    ITM.ilID = NEXTID("I");
    files::ITEMS.add();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(recordsOf(files::ITEMS), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, NextIdOnEachEngine, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
