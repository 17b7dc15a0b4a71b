// Batches of writes: one transaction for many writes, seen by other stations only when it ends,
// with each write still checked on its own.
#include "record_file_fixture.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

using rt::err::kDuplicateKey;
using rt::err::kRecordHeld;

class RecordBatchTest : public RecordFileTest {
protected:
    // The names another station reads from the file, in record order.
    std::vector<std::string> namesSeenByAnotherStation() {
        ChildProcess reader([this](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile other(testLayout, path(), &record);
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
};

TEST_F(RecordBatchTest, OtherStationsSeeTheWritesOfABatchWhenItEnds) {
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

TEST_F(RecordBatchTest, AWriteRefusedInABatchLeavesTheOthers) {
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

TEST_F(RecordBatchTest, ClosingTheFileEndsTheBatchWithItsWrites) {
    file.beginBatch();
    addAll({makeRecord("a", 1)});
    file.close();
    EXPECT_EQ(namesSeenByAnotherStation(), (std::vector<std::string>{"a"}));
}

TEST_F(RecordBatchTest, AnotherStationsHoldStillRefusesWritesInABatch) {
    addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.close();
    ChildProcess holder([this](ChildProcess& self) {
        TestRecord record{};
        rt::RecordFile other(testLayout, path(), &record);
        other.open();
        other.hold();
        other.get(rt::RecordPointer{1});
        self.sendToParent(rt::errorCode());
        self.receiveFromParent();
        return 0;
    });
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

TEST_F(RecordBatchTest, NestedBatchesCommitAtTheOutermostEnd) {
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
TEST_F(RecordBatchTest, ACancelledBatchKeepsNothingAndGivesItsHoldsBack) {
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

}  // namespace
}  // namespace vandara::test
