// Batches of writes: one transaction for many writes, seen by other stations only when it ends,
// with each write still checked on its own.
#include <csignal>
#include <functional>

#include "record_file_fixture.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

using rt::err::kDuplicateKey;
using rt::err::kRecordHeld;

class RecordBatchTest : public RecordFileTest {
protected:
    // The names another station reads from the file (the fixture's unless given), in record
    // order, by their first letters.
    std::vector<std::string> namesSeenByAnotherStation(const std::string& of = {}) {
        ChildProcess reader([&](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile other(testLayout, of.empty() ? path() : of, &record);
            other.open();
            other.setToStart();
            for (other.next(); rt::errorCode() == 0; other.next()) self.sendToParent(record.name[0]);
            return rt::errorCode() == rt::err::kRecordNotAvailable ? 0 : 10;
        });
        std::vector<std::string> names;
        while (const auto first = reader.receiveFromChild()) names.push_back(std::string(1, static_cast<char>(*first)));
        EXPECT_EQ(reader.wait(), 0);
        return names;
    }

    // Another station: holds record 1, tells the outcome, and lets go when told.
    std::function<int(ChildProcess&)> holdingRecordOne() {
        return [this](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile other(testLayout, path(), &record);
            other.open();
            other.hold();
            other.get(rt::RecordPointer{1});
            self.sendToParent(rt::errorCode());
            self.receiveFromParent();
            return 0;
        };
    }
};

TEST_P(RecordBatchTest, OtherStationsSeeTheWritesOfABatchWhenItEnds) {
    addAll({makeRecord("a", 1)});
    file.beginBatch();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    addAll({makeRecord("b", 2), makeRecord("c", 3)});
    file.get(rt::RecordPointer{1});
    file.remove();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"}));
    file.setToStart();
    EXPECT_EQ(walk(true), (std::vector<rt::RecordPointer>{2, 3})) << "this station reads its own writes";
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"b", "c"}));
}

TEST_P(RecordBatchTest, AWriteRefusedInABatchLeavesTheOthers) {
    file.beginBatch();
    addAll({makeRecord("a", 1)});
    buffer = makeRecord("A", 2);
    file.add();
    EXPECT_EQ(rt::errorCode(), kDuplicateKey);
    addAll({makeRecord("b", 3)});
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a", "b"}));
}

TEST_P(RecordBatchTest, ClosingTheFileEndsTheBatchWithItsWrites) {
    file.beginBatch();
    addAll({makeRecord("a", 1)});
    file.close();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"}));
}

TEST_P(RecordBatchTest, AnotherStationsHoldStillRefusesWritesInABatch) {
    addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.close();
    ChildProcess holder(holdingRecordOne());
    ASSERT_EQ(holder.receiveFromChild(), 0);
    file.open();
    file.beginBatch();
    file.get(rt::RecordPointer{1});
    file.remove();
    EXPECT_EQ(rt::errorCode(), kRecordHeld);
    file.get(rt::RecordPointer{2});
    file.remove();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.endBatch();
    holder.sendToChild(0);
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"}));
}

// A dead station's hold past its time is broken by a write in a batch as by any other write: the
// record is written and its hold gone with it, so another station may hold the record at once.
TEST_P(RecordBatchTest, AWriteInABatchBreaksADeadStationsHoldAndEndsIt) {
    addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.close();
    ChildProcess holder(holdingRecordOne());
    ASSERT_EQ(holder.receiveFromChild(), 0);
    holder.kill(SIGKILL);
    holder.wait();
    rt::setHoldTime(std::chrono::milliseconds(1));
    file.open();
    file.beginBatch();
    file.get(rt::RecordPointer{1});
    buffer = makeRecord("A", 1);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.get(rt::RecordPointer{2});
    file.remove();
    EXPECT_EQ(rt::errorCode(), 0) << "a record without a hold: " << rt::errorText();
    file.endBatch();
    rt::setHoldTime(std::chrono::seconds(60));
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();

    ChildProcess other([this](ChildProcess&) {
        TestRecord record{};
        rt::RecordFile theirs(testLayout, path(), &record);
        theirs.open();
        theirs.hold(0);
        theirs.get(rt::RecordPointer{1});
        return rt::errorCode() == 0 ? 0 : 10;
    });
    EXPECT_EQ(other.wait(), 0) << "no hold is left on the record";
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"A"}));
}

TEST_P(RecordBatchTest, NestedBatchesCommitAtTheOutermostEnd) {
    file.beginBatch();
    file.beginBatch();
    addAll({makeRecord("a", 1)});
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_TRUE(namesSeenByAnotherStation().empty()) << "the inner end commits nothing";
    EXPECT_TRUE(file.inBatch());
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_FALSE(file.inBatch());
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"}));
}

// A cancelled batch keeps none of its writes, and a hold that a rewrite in it gave up is this
// station's again: another station still cannot take it.
TEST_P(RecordBatchTest, ACancelledBatchKeepsNothingAndGivesItsHoldsBack) {
    addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.hold();
    file.get(rt::RecordPointer{1});
    file.beginBatch();
    file.beginBatch();
    addAll({makeRecord("c", 3)});
    buffer = makeRecord("A", 1);
    file.get(rt::RecordPointer{1});
    buffer = makeRecord("x", 1);
    file.rewrite();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.cancelBatch();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_FALSE(file.inBatch()) << "every level ends";
    file.endBatch();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a", "b"}));

    const auto otherStationTriesTheHold = [this] {
        ChildProcess other([this](ChildProcess&) {
            TestRecord record{};
            rt::RecordFile theirs(testLayout, path(), &record);
            theirs.open();
            theirs.hold(0);
            theirs.get(rt::RecordPointer{1});
            return rt::errorCode() == 0 ? 0 : rt::errorCode() == kRecordHeld ? 1 : 10;
        });
        return other.wait();
    };
    EXPECT_EQ(otherStationTriesTheHold(), 1) << "the hold is back";
    buffer = makeRecord("y", 1);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << "and still this station's: " << rt::errorText();
    EXPECT_EQ(otherStationTriesTheHold(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordBatchTest, everyEngine(), engineName);

// Writes to another file while a batch is open (an identifier taken under its hold in the middle
// of a save) count on their own: read back at once, a refused one spoiling nothing, all of them
// there for every station once the batch has ended.
TEST_P(RecordBatchTest, WritesToAnotherFileDuringABatchStandOnTheirOwn) {
    const std::string otherPath = dir.file("OTHER.DAT");
    rt::createRecordFile(testLayout, otherPath);
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    TestRecord otherBuffer{};
    rt::RecordFile other(testLayout, otherPath, &otherBuffer);
    other.open();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();

    file.beginBatch();
    addAll({makeRecord("a", 1)});
    for (const char* name : {"x", "X", "y"}) {
        otherBuffer = makeRecord(name, 2);
        other.add();
        EXPECT_EQ(rt::errorCode(), std::string(name) == "X" ? kDuplicateKey : 0) << name;
    }
    other.hold();
    other.get(rt::RecordPointer{1});
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    otherBuffer = makeRecord("z", 3);
    other.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    other.release();
    other.setToStart();
    other.next();
    EXPECT_EQ(nameOf(otherBuffer), "z") << "this station reads its own write";
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();

    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(namesSeenByAnotherStation(otherPath), (std::vector<std::string>{"z", "y"}));
    other.close();
    ChildProcess holder([&](ChildProcess&) {
        TestRecord record{};
        rt::RecordFile again(testLayout, otherPath, &record);
        again.open();
        again.hold(0);
        again.get(rt::RecordPointer{1});
        return rt::errorCode();
    });
    EXPECT_EQ(holder.wait(), 0) << "the hold was given up";
}

// The database drops the connection (the server restarted, a proxy between went away): the
// connection is opened again at the next operation. A batch under way keeps nothing and says so at
// each of its operations up to its end, so that its writer can do it again; work on its own goes
// on as if nothing had happened, a write made once; the program is never told the store is gone.
class LostConnection : public RecordBatchTest {
protected:
    Engine engine() const override { return Engine::Postgres; }
    void TearDown() override {
        rt::setUnreachableHandler(nullptr);
        RecordBatchTest::TearDown();
    }

    // Ends this station's connection from the server's side.
    void cutConnection() const {
        schema->sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'vandara " +
                    rt::stationName() + "'");
    }
};

TEST_F(LostConnection, ABatchUnderWayIsToBeDoneAgainAndWorkOnItsOwnGoesOn) {
    std::vector<std::string> told;
    rt::setUnreachableHandler([&](const rt::RecordFile& lost) { told.push_back(lost.fileName()); });
    addAll({makeRecord("a", 1)});
    cutConnection();
    file.get(rt::RecordPointer{1});
    EXPECT_EQ(rt::errorCode(), 0) << "a read goes on: " << rt::errorText();

    file.beginBatch();
    addAll({makeRecord("b", 2), makeRecord("c", 3)});
    cutConnection();
    buffer = makeRecord("d", 4);
    file.add();
    EXPECT_EQ(rt::errorCode(), rt::err::kTransactionLost);
    file.get(rt::RecordPointer{1});
    EXPECT_EQ(rt::errorCode(), rt::err::kTransactionLost) << "the batch is over for every operation in it";
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), rt::err::kTransactionLost);
    EXPECT_EQ(rt::errorText(), "DATABASE CONNECTION LOST AND REOPENED");
    EXPECT_FALSE(file.inBatch());
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"})) << "nothing of the batch was kept";

    file.beginBatch();
    addAll({makeRecord("b", 2), makeRecord("c", 3)});
    file.endBatch();
    EXPECT_EQ(rt::errorCode(), 0) << "done again: " << rt::errorText();
    cutConnection();
    buffer = makeRecord("e", 5);
    file.add();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a", "b", "c", "e"}));
    EXPECT_TRUE(told.empty()) << "the store was never gone";
}

}  // namespace
}  // namespace vandara::test
