// Reading, walking and writing a record file on each engine: key order, positions, duplicates,
// blank entries, keys of some records only.
#include <algorithm>
#include <random>
#include <tuple>

#include "record_file_fixture.h"

namespace vandara::test {
namespace {

using rt::err::kDuplicateKey;
using rt::err::kRecordNotAvailable;
using rt::err::kRecordNotFound;

int32_t numberOf(const TestRecord& r) {
    // The lowest byte comes first. The top byte is made unsigned before the shift, because 128 or
    // more shifted by 24 does not fit an int. The bytes F9 FF FF FF give 0xFFFFFFF9, which is -7.
    return static_cast<int32_t>(r.number[0] | r.number[1] << 8 | r.number[2] << 16 | uint32_t{r.number[3]} << 24);
}
// Same byte order in two bytes: FE FF gives 0xFFFE, and the cast turns it into -2.
int16_t levelOf(const TestRecord& r) { return static_cast<int16_t>(r.level[0] | r.level[1] << 8); }
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}
// Takes exactly n bytes, padding blanks and zero bytes included, since the fields have a fixed
// length and no terminator to look for.
std::string bytes(const char* p, size_t n) { return std::string(p, n); }
bool blankName(const TestRecord& r) { return std::all_of(r.name, r.name + 8, [](char c) { return c == ' '; }); }
// Compares the whole padded field, so "xy" and "X" do not count as closed.
bool closed(const TestRecord& r) { return bytes(r.tag, 4) == "x   "; }

// The order a key should list the records in, worked out here independently of the engine:
// components compared as the key rules say, equal values in record-number order.
std::vector<rt::RecordPointer> expectedOrder(const rt::KeyDefinition& key, const std::vector<TestRecord>& records,
                                             const std::vector<rt::RecordPointer>& pointers) {
    std::vector<size_t> index;
    // Keys are told apart by their address. NameKey leaves out blank names and OpenKey the closed
    // records; the other two list everything.
    for (size_t i = 0; i < records.size(); ++i)
        if ((&key != &NameKey || !blankName(records[i])) && (&key != &OpenKey || !closed(records[i])))
            index.push_back(i);
    auto keyOf = [&](size_t i) {
        const TestRecord& r = records[i];
        // Unsigned bytes: std::string compares chars as unsigned.
        if (&key == &NameKey) return std::make_tuple(upper(bytes(r.name, 8)), 0, 0, 0);
        // Each branch must return the same tuple type, so parts that a key does not have are
        // filled with constants that compare equal.
        if (&key == &NumberKey || &key == &OpenKey) return std::make_tuple(std::string(), numberOf(r), 0, 0);
        // The tag is compared without folding case, so "B" comes before "b"; level and flag follow
        // as numbers.
        return std::make_tuple(bytes(r.tag, 4), int32_t{levelOf(r)}, int32_t{r.flag}, 0);
    };
    // Stable, so equal values stay in the order of `records`. That is record-number order as long
    // as the records were added in that order.
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) { return keyOf(a) < keyOf(b); });
    std::vector<rt::RecordPointer> order;
    for (size_t i : index) order.push_back(pointers[i]);
    return order;
}

std::vector<TestRecord> mixedRecords() {
    // Values that a careless comparison would misplace: negative and very large numbers, names
    // that differ only in case, bytes above 0x7F, and a level of -32768. Two blank names test the
    // unique key, and the number 5, held by four records, the order of equal values.
    return {
        makeRecord("delta", 5, "b", 3, 1),   makeRecord("Alpha", -7, "B", -2, 0), makeRecord("", 5, "b", 3, 1),
        makeRecord("charlie", 0, "a", 300, 255), makeRecord("ALPHA2", -2000000000, "b", -2, 200),
        makeRecord("bravo", 5, "", 0, 0),    makeRecord("", -7, "a", 300, 7),     makeRecord("zulu", 2000000000, "b", 3, 1),
        makeRecord("\xe9t\xe9", 1, "\x01", 1, 1), makeRecord("a b", 5, "B", -32768, 0),
    };
}

TEST_P(RecordFileTest, KeysWalkInKeyOrderFromEitherEnd) {
    const auto records = mixedRecords();
    const auto pointers = addAll(records);
    for (const rt::KeyDefinition* key : testKeys) {
        SCOPED_TRACE(std::string(key->name));
        const auto expected = expectedOrder(*key, records, pointers);
        file.setToStart(*key);
        EXPECT_EQ(walk(true), expected);
        file.setToEnd(*key);
        // Compared after reversing, so equal values must come in falling record-number order on
        // the way back.
        auto backward = walk(false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);
    }
    // Without a key the walk goes by record number and lists the records that some keys leave out
    // too.
    file.setToStart();
    EXPECT_EQ(walk(true), pointers) << "record-number order";
}

TEST_P(RecordFileTest, WalkingFromAnyRecordContinuesTheKeyOrder) {
    const auto records = mixedRecords();
    const auto pointers = addAll(records);
    for (const rt::KeyDefinition* key : testKeys) {
        const auto expected = expectedOrder(*key, records, pointers);
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(std::string(key->name) + " at " + std::to_string(i));
            file.setAt(*key, expected[i]);
            ASSERT_EQ(rt::errorCode(), 0);
            // The record placed on is part of both walks: forward it comes first, and backward the
            // list runs up to and including it.
            EXPECT_EQ(walk(true), std::vector(expected.begin() + static_cast<long>(i), expected.end()));
            // Placed again, because the walk above has moved the sequence to the end.
            file.setAt(*key, expected[i]);
            auto backward = walk(false);
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(backward, std::vector(expected.begin(), expected.begin() + static_cast<long>(i) + 1));
        }
    }
}

TEST_P(RecordFileTest, TurningRoundReadsTheNeighbours) {
    const auto pointers = addAll({makeRecord("a", 1), makeRecord("b", 2), makeRecord("c", 3)});
    file.setToStart(NumberKey);
    file.next();
    file.next();
    EXPECT_EQ(file.pointer(), pointers[1]);
    file.previous();
    EXPECT_EQ(file.pointer(), pointers[0]);
    file.next();
    EXPECT_EQ(file.pointer(), pointers[1]);
    file.next();
    // The step before this one read "c", the last record, so this one fails. The sequence stays on
    // "c", and the step back reads "b".
    file.next();
    EXPECT_EQ(rt::errorCode(), kRecordNotAvailable);
    EXPECT_EQ(rt::errorText(), "RECORD NOT AVAILABLE");
    file.previous();
    EXPECT_EQ(file.pointer(), pointers[1]) << "the position stays on the last record read";
}

TEST_P(RecordFileTest, SetOnAValueReadsFromThatValueBothWays) {
    const auto p = addAll({makeRecord("a", 10), makeRecord("b", 20), makeRecord("c", 20), makeRecord("d", 30)});
    struct Case {
        int32_t value;
        std::vector<rt::RecordPointer> forward, backward;
    };
    // The probe's value need not exist. With 25 the walks part between 20 and 30; with 5 or 31 one
    // direction has nothing to read.
    const Case cases[] = {
        {20, {p[1], p[2], p[3]}, {p[2], p[1], p[0]}},  // equal values are on both sides
        {25, {p[3]}, {p[2], p[1], p[0]}},
        {5, {p[0], p[1], p[2], p[3]}, {}},
        {31, {}, {p[3], p[2], p[1], p[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        buffer = makeRecord("", c.value);
        file.set(NumberKey);
        EXPECT_EQ(walk(true), c.forward);
        // The walk has read records into the buffer that held the probe, so the probe must be
        // built again before the second set.
        buffer = makeRecord("", c.value);
        file.set(NumberKey);
        EXPECT_EQ(walk(false), c.backward);
    }
}

TEST_P(RecordFileTest, GetByKeyFindsTheFirstEqualValueAndLeavesTheBufferOnAMiss) {
    const auto p = addAll({makeRecord("one", 7, "x"), makeRecord("two", 7, "y"), makeRecord("Three", 8)});
    // Two records have the number 7. The one with the lower record number must be found, and its
    // other fields replace those of the probe.
    buffer = makeRecord("", 7);
    file.get(NumberKey);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(file.pointer(), p[0]);
    EXPECT_EQ(nameOf(buffer), "one");

    buffer = makeRecord("THREE", 0);
    file.get(NameKey);
    EXPECT_EQ(file.pointer(), p[2]) << "case-insensitive key";
    EXPECT_EQ(nameOf(buffer), "Three");

    // Neither the name nor the number is stored, so both keys miss. The probe must survive byte
    // for byte, for a caller may go on to add it.
    const TestRecord probe = makeRecord("four", 9);
    for (const rt::KeyDefinition* key : {&NameKey, &NumberKey}) {
        buffer = probe;
        file.get(*key);
        EXPECT_EQ(rt::errorCode(), kRecordNotFound);
        EXPECT_EQ(rt::errorText(), "RECORD NOT FOUND");
        EXPECT_TRUE(sameBytes(buffer, probe));
    }
    file.get(rt::RecordPointer{99});
    EXPECT_EQ(rt::errorCode(), kRecordNotFound);
    EXPECT_TRUE(sameBytes(buffer, probe));

    file.get(p[1]);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(nameOf(buffer), "two");
    // A successful call clears the text of the failure before it.
    EXPECT_EQ(rt::errorText(), "");
}

// A get looks only at its value: the records around it are never taken for it.
TEST_P(RecordFileTest, GetByKeyOfSeveralPartsMatchesEveryPart) {
    const auto p = addAll({makeRecord("a", 1, "y", 0, 0), makeRecord("b", 30, "y", 2, 1), makeRecord("c", 50, "z")});
    struct Case {
        const char* what;
        TestRecord probe;
        rt::RecordPointer found;  // 0: none
    };
    // TagKey compares tag, level and flag in turn. The probe ("y", 2, 0) lies between the stored
    // ("y", 0, 0) and ("y", 2, 1), so a get that took the nearest record would wrongly find one.
    // The number 40 lies between 30 and 50 in the same way.
    const Case cases[] = {
        {"every part equal", makeRecord("", 0, "y", 2, 1), p[1]},
        {"the last part differs", makeRecord("", 0, "y", 2, 0), 0},
        {"between two values", makeRecord("", 0, "y", 1, 0), 0},
        {"before every value", makeRecord("", 0, "a"), 0},
        {"a number between two records", makeRecord("", 40), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buffer = c.probe;
        // The key is chosen by how the case's description begins, so rewording that text can
        // change which key is tested.
        file.get(std::string_view(c.what).starts_with("a number") ? NumberKey : TagKey);
        EXPECT_EQ(rt::errorCode(), c.found ? 0 : kRecordNotFound);
        if (c.found) {
            EXPECT_EQ(file.pointer(), c.found);
        } else {
            EXPECT_TRUE(sameBytes(buffer, c.probe)) << "the buffer keeps what it held";
        }
    }
}

// A scan gives the values a key lists, in its order, from the key alone: the key's fields are set
// in the buffer for each, the others keep what they held, and the walk and the current record
// stay where they were.
TEST_P(RecordFileTest, AScanOfAKeyGivesItsValuesInKeyOrder) {
    const auto records = mixedRecords();
    const auto p = addAll(records);
    // The walk is put on the first record, so that the checks after the scans can tell whether a
    // scan moved it.
    file.setToStart(NumberKey);
    file.next();
    const rt::RecordPointer standing = file.pointer();
    using Fields = std::tuple<std::string, int32_t, std::string, int32_t, int32_t>;
    const auto fields = [](const TestRecord& r) {
        return Fields{bytes(r.name, 8), numberOf(r), bytes(r.tag, 4), levelOf(r), r.flag};
    };
    for (const rt::KeyDefinition* key : testKeys) {
        SCOPED_TRACE(std::string(key->name));
        // Values that no record has, so a field that the scan sets wrongly or forgets shows up in
        // the comparison.
        const TestRecord before = makeRecord("keep", 77, "kk", 5, 5);
        std::vector<Fields> expected;
        for (const rt::RecordPointer pointer : expectedOrder(*key, records, p)) {
            const TestRecord& r = records[static_cast<size_t>(std::find(p.begin(), p.end(), pointer) - p.begin())];
            Fields f = fields(before);
            // The key holds the name folded to upper case, and the scan gives it in that form: the
            // record "delta" is seen as "DELTA".
            if (key == &NameKey) std::get<0>(f) = upper(bytes(r.name, 8));
            if (key == &NumberKey || key == &OpenKey) std::get<1>(f) = numberOf(r);
            if (key == &TagKey) f = Fields{std::get<0>(f), std::get<1>(f), bytes(r.tag, 4), levelOf(r), r.flag};
            expected.push_back(f);
        }
        buffer = before;
        std::vector<Fields> seen;
        // The buffer is read inside the callback, as the next value overwrites the same fields.
        file.scanKey(*key, [&] { seen.push_back(fields(buffer)); });
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        EXPECT_EQ(seen, expected);
    }
    EXPECT_EQ(file.pointer(), standing);
    // The second record in number order comes next, so four scans have not moved the sequence.
    file.next();
    EXPECT_EQ(file.pointer(), expectedOrder(NumberKey, records, p)[1]);
}

TEST_P(RecordFileTest, GetsDoNotMoveTheSequence) {
    const auto p = addAll({makeRecord("a", 1), makeRecord("b", 2), makeRecord("c", 3)});
    file.setToStart(NumberKey);
    file.next();
    // The get makes "c" the current record, while the sequence stays on "a"; the step after it
    // therefore reads "b" and not the end.
    file.get(p[2]);
    file.next();
    EXPECT_EQ(file.pointer(), p[1]);
}

TEST_P(RecordFileTest, AUniqueKeyRefusesAnEqualValueAndChangesNothing) {
    const auto p = addAll({makeRecord("Smith", 1), makeRecord("Jones", 2)});
    // Differs from the stored "Smith" only in case, which counts as equal in this key.
    buffer = makeRecord("SMITH", 3);
    file.add();
    EXPECT_EQ(rt::errorCode(), kDuplicateKey);
    EXPECT_EQ(rt::errorText(), "CREATES DUPLICATE KEY");
    file.setToStart();
    EXPECT_EQ(walk(true), p);

    file.get(p[1]);
    buffer = makeRecord("smith", 2);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), kDuplicateKey);
    // Read again from the file, because the buffer still holds the refused name.
    file.get(p[1]);
    EXPECT_EQ(nameOf(buffer), "Jones");
    buffer = makeRecord("smith", 2);
    file.setToStart(NumberKey);
    EXPECT_EQ(walk(true), p) << "the refused rewrite left the other keys as they were";
}

TEST_P(RecordFileTest, BlankEntriesAreStoredButNotListedWhereTheKeySkipsThem) {
    const auto p = addAll({makeRecord("", 1), makeRecord("", 2), makeRecord("named", 3)});
    EXPECT_EQ(rt::errorCode(), 0) << "two blank names do not clash in a unique key";
    file.setToStart(NameKey);
    EXPECT_EQ(walk(true), std::vector{p[2]});
    file.setToStart(NumberKey);
    EXPECT_EQ(walk(true), p);
    buffer = makeRecord("", 0);
    // Two blank names are stored, but the key lists neither, so a get through it finds nothing.
    file.get(NameKey);
    EXPECT_EQ(rt::errorCode(), kRecordNotFound);
    file.setAt(NameKey, p[0]);
    EXPECT_EQ(rt::errorCode(), kRecordNotFound);
    file.next();
    EXPECT_EQ(rt::errorCode(), kRecordNotAvailable) << "nothing to read after a failed setAt";
    // By its number the record can still be read; being left out of a key hides it from that key
    // alone.
    file.get(p[1]);
    EXPECT_EQ(numberOf(buffer), 2);
}

// A record whose field holds the key's value is left out of that key until the field changes.
TEST_P(RecordFileTest, AKeyWithAConditionListsOnlyTheRecordsWithoutItsValue) {
    // "a" and "d" have the excluded tag, so the key starts with "b" (1) and "c" (2).
    const auto p = addAll({makeRecord("a", 3, "x"), makeRecord("b", 1, "xy"), makeRecord("c", 2, "X"),
                           makeRecord("d", 1, "x")});
    file.setToStart(OpenKey);
    EXPECT_EQ(walk(true), (std::vector{p[1], p[2]})) << "only a tag of exactly \"x\" is left out";
    file.setToEnd(OpenKey);
    EXPECT_EQ(walk(false), (std::vector{p[2], p[1]}));

    // The number 3 is stored, but only in the left-out record "a", so the get must miss.
    buffer = makeRecord("", 3, "x");
    file.get(OpenKey);
    EXPECT_EQ(rt::errorCode(), kRecordNotFound);
    file.setAt(OpenKey, p[0]);
    EXPECT_EQ(rt::errorCode(), kRecordNotFound);

    file.get(p[0]);
    // With its tag blank, "a" enters the key with 3; the rewrite below gives "b" the tag "x" and
    // takes it out. What is left is "c" (2), then "a" (3).
    buffer = makeRecord("a", 3, "");
    file.rewrite();
    file.get(p[1]);
    buffer = makeRecord("b", 1, "x");
    file.rewrite();
    file.setToStart(OpenKey);
    EXPECT_EQ(walk(true), (std::vector{p[2], p[0]})) << "rewrites move records into the key and out";
    // The records with the number 1, "b" and "d", are now both left out, so the place before them
    // leads on to "c".
    buffer = makeRecord("", 1);
    file.set(OpenKey);
    file.next();
    EXPECT_EQ(file.pointer(), p[2]) << "a position among left-out values reads the next listed one";

    file.close();
    file.build();
    file.open();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.setToStart(OpenKey);
    EXPECT_EQ(walk(true), (std::vector{p[2], p[0]})) << "a rebuild leaves out the same records";
}

TEST_P(RecordFileTest, RecordsKeepEveryByteOfTheBuffer) {
    TestRecord odd;
    // Stepping by 37 brings in zeros, control bytes and bytes above 0x7F, which must not be
    // trimmed, cut short or converted on the way to the store.
    for (size_t i = 0; i < sizeof odd; ++i) reinterpret_cast<unsigned char*>(&odd)[i] = static_cast<unsigned char>(i * 37);
    odd.name[0] = 'x';
    buffer = odd;
    file.add();
    const auto pointer = file.pointer();
    // Clears the buffer, and the file is closed and opened, so the bytes compared below must have
    // come from the store.
    buffer = makeRecord("", 0);
    file.close();
    file.open();
    file.get(pointer);
    EXPECT_TRUE(sameBytes(buffer, odd));
}

TEST_P(RecordFileTest, RewriteAndRemoveActOnTheCurrentRecord) {
    const auto p = addAll({makeRecord("a", 1), makeRecord("b", 2), makeRecord("c", 3)});
    file.get(p[1]);
    // From 2 to 30, so the rewrite must also move "b" behind "c" in NumberKey.
    buffer = makeRecord("b", 30);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0);
    file.setToStart(NumberKey);
    EXPECT_EQ(walk(true), (std::vector{p[0], p[2], p[1]}));

    // Removing while walking: the walk goes on from where the removed record stood.
    file.setToStart(NumberKey);
    file.next();
    file.remove();
    EXPECT_EQ(rt::errorCode(), 0);
    // The removed record's place still counts as the position, so the walk reads "c" next and does
    // not start over.
    file.next();
    EXPECT_EQ(file.pointer(), p[2]);
    file.get(p[0]);
    EXPECT_EQ(rt::errorCode(), kRecordNotFound);

    file.remove();
    // The same record number as in the line before, so there is nothing left to remove.
    file.remove();
    EXPECT_EQ(rt::errorCode(), kRecordNotFound) << "a record removed by then";
}

TEST_P(RecordFileTest, RecordNumbersAreNeverHandedOutTwice) {
    const auto p = addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.get(p[1]);
    // Removes the highest number in use. Taking the highest one left and adding one would hand it
    // out again.
    file.remove();
    buffer = makeRecord("c", 3);
    file.add();
    EXPECT_GT(file.pointer(), p[1]);
    file.empty();
    // Neither emptying nor rebuilding may restart the count.
    file.build();
    file.open();
    buffer = makeRecord("d", 4);
    file.add();
    // "c" had at least p[1] + 1, so a number above that belongs to neither earlier record.
    EXPECT_GT(file.pointer(), p[1] + 1);
}

TEST_P(RecordFileTest, SkipEofAndBof) {
    const auto p = addAll({makeRecord("a", 1), makeRecord("b", 2), makeRecord("c", 3), makeRecord("d", 4)});
    file.setToStart(NumberKey);
    // True before anything has been read, since nothing lies before the start.
    EXPECT_TRUE(file.bof());
    EXPECT_FALSE(file.eof());
    // Passes "a" and "b", so the step below reads "c".
    file.skip(2);
    EXPECT_EQ(rt::errorCode(), 0);
    file.next();
    EXPECT_EQ(file.pointer(), p[2]);
    // Goes back from "c" to "b", and the step back then reads "a".
    file.skip(-1);
    file.previous();
    EXPECT_EQ(file.pointer(), p[0]);
    file.next();
    // From "b" it passes "c" and "d" and then runs out. The position is "d" although the call
    // failed, while the current record is still "b".
    file.skip(5);
    EXPECT_EQ(rt::errorCode(), kRecordNotAvailable);
    EXPECT_EQ(file.pointer(), p[1]) << "skipping reads nothing into the buffer";
    file.previous();
    EXPECT_EQ(file.pointer(), p[2]) << "the position stays on the last record passed";
    file.next();
    EXPECT_EQ(file.pointer(), p[3]);
    // True as soon as the last record has been read, before a step fails.
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.bof());
}

TEST_P(RecordFileTest, EmptyRemovesEveryRecord) {
    addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.empty();
    EXPECT_EQ(rt::errorCode(), 0);
    file.setToStart();
    EXPECT_TRUE(walk(true).empty());
    buffer = makeRecord("a", 1);
    file.add();
    EXPECT_EQ(rt::errorCode(), 0) << "the unique value is free again";
}

TEST_P(RecordFileTest, RandomWritesKeepEveryKeyInOrder) {
    std::mt19937 random(7);
    std::vector<TestRecord> records;
    std::vector<rt::RecordPointer> pointers;
    // "x" stands twice, so about one record in three is left out of OpenKey, and rewrites move
    // records in and out of it.
    const char* tags[] = {"a", "A", "b", "", "x", "x"};
    for (int i = 0; i < 300; ++i) {
        const bool named = random() % 4 != 0;
        TestRecord record = makeRecord(named ? "n" + std::to_string(random() % 1000) : "",
                                       static_cast<int32_t>(random() % 21) - 10, tags[random() % 6],
                                       static_cast<int16_t>(random() % 5 - 2), static_cast<uint8_t>(random() % 3));
        buffer = record;
        if (!records.empty() && random() % 3 == 0) {  // rewrite an existing one instead
            const size_t at = random() % records.size();
            file.get(pointers[at]);
            // The get has filled the buffer with the old record, so the new one is put in again
            // before the rewrite.
            buffer = record;
            file.rewrite();
            // A refused rewrite must have changed nothing, so the copy here keeps the old record
            // too.
            if (rt::errorCode() == 0) records[at] = record;
            continue;
        }
        file.add();
        // Refused adds are not noted in either list. The two lists stay in step and the record
        // numbers rising, as expectedOrder needs for equal values.
        if (rt::errorCode() == kDuplicateKey) continue;
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        records.push_back(record);
        pointers.push_back(file.pointer());
    }
    for (const rt::KeyDefinition* key : testKeys) {
        SCOPED_TRACE(std::string(key->name));
        file.setToStart(*key);
        EXPECT_EQ(walk(true), expectedOrder(*key, records, pointers));
    }
}

// Holds are told apart by station: the host (or the one the setting names), the node once the drop
// file names it, the process.
TEST(StationName, NamesTheHostTheNodeOnceKnownAndTheProcess) {
    char host[256] = {};
    // One byte less than the array, which starts out as zeros, so a host name that is cut off
    // still ends in a zero.
    gethostname(host, sizeof host - 1);
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(rt::stationName(), std::string(host) + ":" + pid);
    rt::setStationNode(12);
    EXPECT_EQ(rt::stationName(), std::string(host) + ":node12:" + pid);
    // The name changes at the next call, so the setting is looked up each time and not kept from
    // the first use.
    setenv("VANDARA_STATION_HOST", "machine-b", 1);
    EXPECT_EQ(rt::stationName(), "machine-b:node12:" + pid) << "a machine that stands in for another";
    unsetenv("VANDARA_STATION_HOST");
    // Node 0 stands for none and takes the part out of the name again. Both settings hold for the
    // whole process, so they are put back for the tests that follow.
    rt::setStationNode(0);
    EXPECT_EQ(rt::stationName(), std::string(host) + ":" + pid);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordFileTest, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
