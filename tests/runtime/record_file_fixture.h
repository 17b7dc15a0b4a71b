// A small record type with a key of each kind, and a fresh file of it, for the record-file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/record_file.h"
#include "support/temp_directory.h"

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

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::createRecordFile(testLayout, path());
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        file.open();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }

    std::string path() const { return dir.file("TEST.DAT"); }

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
