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

INSTANTIATE_TEST_SUITE_P(Engines, RecordBatchTest, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
