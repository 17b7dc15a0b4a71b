// A small record type with a key of each kind, and a fresh file of it, for the record-file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/errors.h"
#include "storage/record_file.h"
#include "support/temp_directory.h"
#include "support/test_database.h"

namespace vandara::test {

struct TestRecord {
    char name[8];              // NameKey: unique, case-insensitive, blank entries skipped
    unsigned char number[4];   // NumberKey: LONG, duplicates
    char tag[4];               // TagKey: tag, level, flag; duplicates, case matters. OpenKey:
                               // NumberKey's order for records whose tag is not "x"
    unsigned char level[2];    // SHORT
    unsigned char flag;        // BYTE
};
static_assert(sizeof(TestRecord) == 19);

inline constexpr rt::KeyPart nameParts[] = {{0, 8, rt::FieldType::String}};
inline constexpr rt::KeyPart numberParts[] = {{8, 4, rt::FieldType::Long}};
inline constexpr rt::KeyPart tagParts[] = {
    {12, 4, rt::FieldType::String}, {16, 2, rt::FieldType::Short}, {18, 1, rt::FieldType::Byte}};
inline constexpr rt::KeyDefinition NameKey{"NameKey", nameParts, true, true, true};
inline constexpr rt::KeyDefinition NumberKey{"NumberKey", numberParts, false, false, false};
inline constexpr rt::KeyDefinition TagKey{"TagKey", tagParts, false, false, false};
inline constexpr rt::KeyCondition closedTag{tagParts[0], "x"};
inline constexpr rt::KeyDefinition OpenKey{"OpenKey", numberParts, false, false, false, closedTag};
inline constexpr const rt::KeyDefinition* testKeys[] = {&NameKey, &NumberKey, &TagKey, &OpenKey};
inline constexpr rt::RecordLayout testLayout{"TEST", sizeof(TestRecord), testKeys};

inline TestRecord makeRecord(std::string_view name, int32_t number, std::string_view tag = "", int16_t level = 0,
                             uint8_t flag = 0) {
    TestRecord record;
    std::memset(&record, ' ', sizeof record);
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name));
    std::memcpy(record.tag, tag.data(), std::min(tag.size(), sizeof record.tag));
    for (int i = 0; i < 4; ++i) record.number[i] = static_cast<unsigned char>(static_cast<uint32_t>(number) >> (8 * i));
    for (int i = 0; i < 2; ++i) record.level[i] = static_cast<unsigned char>(static_cast<uint16_t>(level) >> (8 * i));
    record.flag = flag;
    return record;
}

inline std::string nameOf(const TestRecord& record) {
    std::string name(record.name, sizeof record.name);
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

inline bool sameBytes(const TestRecord& a, const TestRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A fresh file on each engine (the test's parameter): an SQLite file in a directory of its own, or
// a table in a schema of its own on the test server.
class RecordFileTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useEngine());
        rt::createRecordFile(testLayout, path());
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        file.open();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
    void TearDown() override {
        file.close();
        schema.reset();
    }

    virtual Engine engine() const { return GetParam(); }
    void useEngine() {
        if (engine() != Engine::Postgres) return;
        schema.emplace();
        ASSERT_EQ(schema->failure(), "");
    }

    std::string path() const { return dir.file("TEST.DAT"); }

    // SQL on the file's store, as a sysop runs it with the store's own tools: the first statement
    // on the SQLite file, the second in the PostgreSQL schema (where the file is the table test).
    void storeSql(const std::string& sqlite, const std::string& postgres) const {
        if (engine() == Engine::Sqlite) {
            const std::string command = "sqlite3 '" + path() + "' \"" + sqlite + "\" >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << sqlite;
        } else {
            schema->sql(postgres);
        }
    }

    std::optional<TestSchema> schema;

    // Adds the records in order and returns their record numbers.
    std::vector<rt::RecordPointer> addAll(const std::vector<TestRecord>& records) {
        std::vector<rt::RecordPointer> pointers;
        for (const TestRecord& record : records) {
            buffer = record;
            file.add();
            EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
            pointers.push_back(file.pointer());
        }
        return pointers;
    }

    // The record numbers that next (or previous) reads until the end of the sequence.
    std::vector<rt::RecordPointer> walk(bool forward) {
        std::vector<rt::RecordPointer> seen;
        for (;;) {
            forward ? file.next() : file.previous();
            if (rt::errorCode() != 0) break;
            seen.push_back(file.pointer());
        }
        EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable) << rt::errorText();
        return seen;
    }

    TempDirectory dir;
    TestRecord buffer{};
    rt::RecordFile file{testLayout, path(), &buffer};
};

}  // namespace vandara::test
