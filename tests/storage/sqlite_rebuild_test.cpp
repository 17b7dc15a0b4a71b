// Key rebuilds of SQLite files: a file of an earlier version gains the keys added since and keeps
// its records, key columns another tool left wrong are computed again, the rebuild tells how far
// it has come, and a request to end the program stops it with the file as it was.
#include <sqlite3.h>

#include <algorithm>
#include <csignal>

#include "platform/signals.h"
#include "record_file_fixture.h"
#include "control/control.h"
#include "support/child_process.h"
#include "support/integrity_check.h"

namespace vandara::test {
namespace {

using rt::err::kKeyFileMustBeRebuilt;

// The file as an earlier version of the program made it: the first two keys only.
constexpr const rt::KeyDefinition* olderKeys[] = {&NameKey, &NumberKey};
constexpr rt::RecordLayout olderLayout{"TEST", sizeof(TestRecord), olderKeys};

class SqliteRebuildTest : public ::testing::Test {
protected:
    std::string path() const { return dir.file("TEST.DAT"); }

    // Records in a file of `layout`, closed afterwards; their record numbers.
    std::vector<rt::RecordPointer> makeFile(const rt::RecordLayout& layout, const std::vector<TestRecord>& records) {
        rt::createRecordFile(layout, path(), "");
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        TestRecord buffer{};
        rt::RecordFile file(layout, path(), &buffer);
        file.open();
        file.beginBatch();
        std::vector<rt::RecordPointer> pointers;
        for (const TestRecord& record : records) {
            buffer = record;
            file.add();
            pointers.push_back(file.pointer());
        }
        file.endBatch();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        return pointers;
    }

    void sql(const std::string& statements) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Every key of the file as the program of today reads it, each against the order its values
    // give the records: the rebuild left nothing behind.
    void expectEveryKeyInOrder(const std::vector<TestRecord>& records, const std::vector<rt::RecordPointer>& p) {
        TestRecord buffer{};
        rt::RecordFile file(testLayout, path(), &buffer);
        file.open();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        for (const rt::KeyDefinition* key : testKeys) {
            SCOPED_TRACE(std::string(key->name));
            std::vector<std::pair<rt::KeyValue, rt::RecordPointer>> order;
            for (size_t i = 0; i < records.size(); ++i)
                if (auto value = rt::listedKeyValue(*key, {reinterpret_cast<const unsigned char*>(&records[i]),
                                                           sizeof(TestRecord)}))
                    order.emplace_back(std::move(*value), p[i]);
            std::sort(order.begin(), order.end());
            std::vector<rt::RecordPointer> expected, seen;
            for (const auto& entry : order) expected.push_back(entry.second);
            file.setToStart(*key);
            for (file.next(); rt::errorCode() == 0; file.next()) seen.push_back(file.pointer());
            EXPECT_EQ(seen, expected);
        }
        file.close();
        EXPECT_EQ(integrityCheck(path()), "ok");
    }

    static std::vector<TestRecord> someRecords(int count) {
        std::vector<TestRecord> records;
        static const char* const tags[] = {"a", "x", "b", "X"};
        for (int i = 0; i < count; ++i)
            records.push_back(makeRecord(i % 7 == 0 ? "" : "n" + std::to_string(i), (i * 37) % 101, tags[i % 4],
                                         static_cast<int16_t>(i % 5 - 2), static_cast<uint8_t>(i % 2)));
        return records;
    }

    TempDirectory dir;
};

TEST_F(SqliteRebuildTest, AnOlderFileGainsTheNewKeysAndKeepsItsRecords) {
    const auto records = someRecords(300);
    const auto p = makeFile(olderLayout, records);
    TestRecord buffer{};
    rt::RecordFile file(testLayout, path(), &buffer);
    file.open();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt);
    file.close();
    // Another node's connection keeps the journal in place, as on a board whose nodes are up.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM meta", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<int> shown;
    rt::setRebuildProgress([&](int percent) { shown.push_back(percent); });
    file.build();
    rt::setRebuildProgress(nullptr);
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(std::filesystem::file_size(path() + "-wal"), 0u) << "the journal is not left as large as the rebuild made it";
    sqlite3_close(other);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) &&
                std::adjacent_find(shown.begin(), shown.end()) == shown.end())
        << "the figure only grows";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100);
    expectEveryKeyInOrder(records, p);
}

// Key columns that do not match the records' bytes (another tool wrote the records, or a key's
// definition changed) are computed again, whichever columns and however many records.
TEST_F(SqliteRebuildTest, KeyColumnsThatDoNotMatchTheRecordsAreComputedAgain) {
    struct Case {
        const char* what;
        const char* change;
        int records;
    };
    const Case cases[] = {
        {"one record's number", "UPDATE records SET NumberKey_1 = 5000 WHERE id = 3", 200},
        {"every tag and a name", "UPDATE records SET TagKey_1 = NULL; UPDATE records SET NameKey_1 = x'00' WHERE id = 2",
         200},
        {"every column of every record", "UPDATE records SET NameKey_1 = NULL, NumberKey_1 = NULL, TagKey_1 = NULL, "
                                         "TagKey_2 = 'text', TagKey_3 = NULL, OpenKey_1 = NULL", 200},
        {"a key's index as well", "DROP INDEX key_NumberKey; UPDATE records SET NumberKey_1 = -NumberKey_1", 200},
        // Too many to remember one by one, too few for a copy of the table.
        {"a quarter of many records", "UPDATE records SET NumberKey_1 = -1 WHERE id % 4 = 0", 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = someRecords(c.records);
        std::filesystem::remove(path());
        const auto p = makeFile(testLayout, records);
        sql(std::string(c.change) + "; UPDATE meta SET value = 'keys of another version' WHERE name = 'keys'");
        TestRecord buffer{};
        rt::RecordFile file(testLayout, path(), &buffer);
        file.build();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        expectEveryKeyInOrder(records, p);
    }
}

// The door asked to end (SIGTERM) while it rebuilds a file ends at once; the file is as it was and
// asks for its rebuild again.
TEST_F(SqliteRebuildTest, ARequestToEndTheProgramStopsARebuildAndLeavesTheFile) {
    makeFile(olderLayout, someRecords(20000));
    ChildProcess door([this](ChildProcess&) {
        platform::installSignalHandlers();
        TestRecord buffer{};
        rt::RecordFile file(testLayout, path(), &buffer);
        rt::setRebuildProgress([](int) { std::raise(SIGTERM); });
        bool built = false;
        rt::runProgram([&] {
            file.build();
            built = true;
        });
        return built ? 1 : 0;
    });
    EXPECT_EQ(door.wait(), 0) << "the program ended within the rebuild";
    TestRecord buffer{};
    rt::RecordFile file(testLayout, path(), &buffer);
    file.open();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt);
    file.close();
    EXPECT_EQ(integrityCheck(path()), "ok");
}

}  // namespace
}  // namespace vandara::test
