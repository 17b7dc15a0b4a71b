// The record layouts byte for byte, clearing, the text buffers, and the key order of every key.
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "support/data_files_fixture.h"

namespace vandara::test {
namespace {

using Bytes = std::vector<unsigned char>;

void putLong(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}
void putShort(Bytes& b, size_t at, int16_t v) {
    for (int i = 0; i < 2; ++i) b[at + i] = static_cast<unsigned char>(static_cast<uint16_t>(v) >> (8 * i));
}
void putText(Bytes& b, size_t at, size_t width, std::string_view text) {
    for (size_t i = 0; i < width; ++i) b[at + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
}

// A record's image as cleared: blanks in the string fields, zeros elsewhere.
Bytes clearedImage(size_t size, std::vector<std::pair<size_t, size_t>> strings) {
    Bytes bytes(size, 0);
    for (auto [from, to] : strings) std::fill(bytes.begin() + from, bytes.begin() + to, ' ');
    return bytes;
}

template <typename Record>
Bytes imageOf(const Record& record) {
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    return Bytes(p, p + sizeof record);
}

template <typename Record>
Record decode(const Bytes& image) {
    Record record;
    EXPECT_EQ(image.size(), sizeof record);
    std::memcpy(&record, image.data(), sizeof record);
    return record;
}

// The bytes stored for a record, read straight from the SQLite file.
Bytes storedBytes(const std::string& path, int64_t pointer) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM records WHERE id = ?", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, pointer);
    Bytes bytes;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
        bytes.assign(p, p + sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return bytes;
}

TEST(RecordLayout, ClearingBlanksStringsAndZeroesNumbers) {
    struct Case {
        const char* record;
        std::function<Bytes()> clearFilled;
        Bytes expected;
    };
    auto filledThenCleared = [](auto& record) {
        std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
        clear(record);
        return imageOf(record);
    };
    ControlRecord ctl;
    UserRecord usr;
    ItemRecord itm;
    MemoRecord mmo;
    CalRecord cal;
    const Case cases[] = {
        {"CTL", [&] { return filledThenCleared(ctl); },
         clearedImage(703, {{0, 1}, {3, 23}, {119, 419}, {429, 599}, {603, 643}, {647, 703}})},
        {"USR", [&] { return filledThenCleared(usr); }, clearedImage(526, {{0, 417}, {446, 481}})},
        {"ITM", [&] { return filledThenCleared(itm); }, clearedImage(135, {{4, 44}, {64, 135}})},
        {"MMO", [&] { return filledThenCleared(mmo); }, clearedImage(5604, {{4, 5604}})},
        {"CAL", [&] { return filledThenCleared(cal); }, clearedImage(8, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.clearFilled(), c.expected);
    }
}

TEST(RecordLayout, HandBuiltImagesDecodeIntoTheNamedFields) {
    Bytes item = clearedImage(135, {{4, 44}, {64, 135}});
    putLong(item, 0, 0x01020304);
    putText(item, 4, 40, "JOHN SMITH:SPRINGFIELD");
    putLong(item, 44, 69765);
    putLong(item, 48, -5);
    putLong(item, 52, 6480001);
    putLong(item, 56, 69000);
    putText(item, 64, 70, "Pot luck supper");
    item[134] = 'Y';
    const auto itm = decode<ItemRecord>(item);
    EXPECT_EQ(itm.ilID, 0x01020304);
    EXPECT_EQ(itm.s40UserName.str(), "JOHN SMITH:SPRINGFIELD");
    EXPECT_EQ(itm.ilRemoveAfter, 69765);
    EXPECT_EQ(itm.ilEventDate, -5);
    EXPECT_EQ(itm.ilEventTime, 6480001);
    EXPECT_EQ(itm.ilDateAdded, 69000);
    EXPECT_EQ(itm.s70Desc.str(), "Pot luck supper");
    EXPECT_EQ(itm.s1Announced.str(), "Y");

    Bytes user = clearedImage(526, {{0, 417}, {446, 481}});
    putText(user, 0, 40, "Vandara_Sysop");
    putText(user, 58, 20, "first");
    putText(user, 78, 20, "second");
    putLong(user, 417, -9);
    for (int i = 0; i < 32; ++i) user[485 + i] = static_cast<unsigned char>(31 - i);
    putShort(user, 517, 1);
    putShort(user, 519, -2);
    putShort(user, 521, 3);
    putShort(user, 523, 24);
    user[525] = 1;
    const auto usr = decode<UserRecord>(user);
    EXPECT_EQ(usr.s40UserName.str(), "Vandara_Sysop");
    EXPECT_EQ(usr.s20NamePart1.str(), "first");
    EXPECT_EQ(usr.s20NamePart2.str(), "second");
    EXPECT_EQ(usr.reserved417, -9);
    EXPECT_EQ(usr.s32Colors[0], 31);
    EXPECT_EQ(usr.s32Colors[31], 0);
    EXPECT_EQ(usr.isLineDraw, 1);
    EXPECT_EQ(usr.isColor, -2);
    EXPECT_EQ(usr.isLineWrap, 3);
    EXPECT_EQ(usr.isScreenLines, 24);
    EXPECT_EQ(usr.ibConfigured, 1);

    Bytes control = clearedImage(703, {{0, 1}, {3, 23}, {119, 419}, {429, 599}, {603, 643}, {647, 703}});
    control[23] = 7;
    control[54] = 31;
    control[55] = 9;
    control[86] = 15;
    putLong(control, 599, 123456);
    const auto ctl = decode<ControlRecord>(control);
    EXPECT_EQ(ctl.s32BasicColors[0], 7);
    EXPECT_EQ(ctl.s32BasicColors[31], 31);
    EXPECT_EQ(ctl.s32AnsiColors[0], 9);
    EXPECT_EQ(ctl.s32AnsiColors[31], 15);
    EXPECT_EQ(ctl.ilNextItemID, 123456);

    Bytes memo = clearedImage(5604, {{4, 5604}});
    putLong(memo, 0, 77);
    putText(memo, 4, 70, "line one");
    putText(memo, 4 + 70 * 79, 70, "line eighty");
    const auto mmo = decode<MemoRecord>(memo);
    EXPECT_EQ(mmo.ilID, 77);
    EXPECT_EQ(mmo.s70Line[0].str(), "line one");
    EXPECT_EQ(mmo.s70Line[79].str(), "line eighty");
    EXPECT_EQ(mmo.Memo().substr(0, 8), "line one");
    EXPECT_EQ(mmo.Memo().substr(70 * 79, 11), "line eighty");

    Bytes counts(8, 0);
    putLong(counts, 0, 69765);
    putShort(counts, 4, 4);
    putShort(counts, 6, -1);
    const auto cal = decode<CalRecord>(counts);
    EXPECT_EQ(cal.ilDate, 69765);
    EXPECT_EQ(cal.isDayCount, 4);
    EXPECT_EQ(cal.isEveningCount, -1);
}

TEST_F(DataFilesTest, RecordsAreStoredAsTheirExactBytes) {
    clear(ITM);
    ITM.ilID = 42;
    ITM.s40UserName = "Mary";
    ITM.ilRemoveAfter = 70000;
    ITM.ilEventDate = 69999;
    ITM.ilEventTime = 6480001;
    ITM.ilDateAdded = 69990;
    ITM.s70Desc = "Swap meet";
    ITM.s1Announced = "Y";
    files::ITEMS.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();

    Bytes expected = clearedImage(135, {{4, 44}, {64, 135}});
    putLong(expected, 0, 42);
    putText(expected, 4, 40, "Mary");
    putLong(expected, 44, 70000);
    putLong(expected, 48, 69999);
    putLong(expected, 52, 6480001);
    putLong(expected, 56, 69990);
    putText(expected, 64, 70, "Swap meet");
    expected[134] = 'Y';
    EXPECT_EQ(storedBytes("ITEMS.DAT", files::ITEMS.pointer()), expected);

    clear(ITM);
    files::ITEMS.get(files::ITEMS.pointer());
    EXPECT_EQ(imageOf(ITM), expected);

    clear(MMO);
    MMO.ilID = 42;
    MMO.s70Line[1] = "second line";
    files::MEMO.add();
    Bytes memo = clearedImage(5604, {{4, 5604}});
    putLong(memo, 0, 42);
    putText(memo, 4 + 70, 70, "second line");
    EXPECT_EQ(storedBytes("MEMO.DAT", files::MEMO.pointer()), memo);
}

TEST(WorkText, IsEightyLinesOfSeventyCharactersSeenAsOneText) {
    clear(XX);
    EXPECT_EQ(XX.Notes(), std::string(5600, ' '));
    setText(XX.s70Line, std::string(70, 'a') + "b");
    EXPECT_EQ(XX.s70Line[0].str(), std::string(70, 'a'));
    EXPECT_EQ(XX.s70Line[1].str(), "b");
    setText(XX.s70Line, std::string(6000, 'z'));
    EXPECT_EQ(XX.s70Line[79].str(), std::string(70, 'z'));
    MMO.s70Line = XX.s70Line;
    EXPECT_EQ(MMO.Memo(), XX.Notes());
}

TEST(DataFiles, OpenInTheOrderOfTheirLabels) {
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& entry : files::openingOrder()) order.emplace_back(entry.label, entry.file.fileName());
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{{"CONTROL", "CONTROL.DAT"},
                                                                        {"USERS", "USERS.DAT"},
                                                                        {"items", "ITEMS.DAT"},
                                                                        {"MEMO", "MEMO.DAT"},
                                                                        {"CAL", "CAL.DAT"}}));
}

// Each key, with records added in the order given, must list them in the order given by indexes.
template <typename Record>
void expectKeyOrder(rt::RecordFile& file, Record& buffer, const rt::KeyDefinition& key,
                    const std::vector<std::function<void(Record&)>>& records, const std::vector<size_t>& order) {
    SCOPED_TRACE(std::string(key.name));
    file.empty();
    std::vector<rt::RecordPointer> pointers;
    for (const auto& fill : records) {
        clear(buffer);
        fill(buffer);
        file.add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        pointers.push_back(file.pointer());
    }
    std::vector<rt::RecordPointer> expected;
    for (size_t i : order) expected.push_back(pointers[i]);
    std::vector<rt::RecordPointer> forward, backward;
    file.setToStart(key);
    while (file.next(), rt::errorCode() == 0) forward.push_back(file.pointer());
    file.setToEnd(key);
    while (file.previous(), rt::errorCode() == 0) backward.insert(backward.begin(), file.pointer());
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
}

TEST_F(DataFilesTest, ItemKeysListItemsInKeyOrder) {
    using Fill = std::function<void(ItemRecord&)>;
    auto item = [](int32_t id, int32_t date, int32_t time, int32_t removeAfter = 0) -> Fill {
        return [=](ItemRecord& r) {
            r.ilID = id;
            r.ilEventDate = date;
            r.ilEventTime = time;
            r.ilRemoveAfter = removeAfter;
        };
    };
    // Event date, then time, signed; an item without a time comes before the timed ones.
    expectKeyOrder(files::ITEMS, ITM, ITM_DateTimeKey,
                   {item(1, 100, 6480001), item(2, 100, 0), item(3, 99, 8640000), item(4, 100, 6479999),
                    item(5, 101, 1), item(6, 100, 0), item(7, -1, 5)},
                   {6, 2, 1, 5, 3, 0, 4});
    expectKeyOrder(files::ITEMS, ITM, ITM_RemoveAfterKey,
                   {item(1, 1, 0, 0), item(2, 1, 0, 69765), item(3, 1, 0, -3), item(4, 1, 0, 0)}, {2, 0, 3, 1});
    // An item without an identifier is not listed.
    expectKeyOrder(files::ITEMS, ITM, ITM_IDKey, {item(5, 1, 0), item(0, 1, 0), item(3, 1, 0)}, {2, 0});
    auto added = [](std::string_view name, int32_t date) -> Fill {
        return [=](ItemRecord& r) {
            r.s40UserName = name;
            r.ilDateAdded = date;
        };
    };
    // Case-insensitive on the name; only an entry with a blank name and no date is skipped.
    expectKeyOrder(files::ITEMS, ITM, ITM_UserAddedKey,
                   {added("bob", 10), added("ALICE", 5), added("", 0), added("alice", 3), added("Bob", 10),
                    added("", 7)},
                   {5, 3, 1, 0, 4});
}

TEST_F(DataFilesTest, UserKeysListUsersInKeyOrder) {
    using Fill = std::function<void(UserRecord&)>;
    auto user = [](std::string_view name, std::string_view part1 = "", std::string_view part2 = "",
                   int32_t reserved = 0) -> Fill {
        return [=](UserRecord& r) {
            r.s40UserName = name;
            r.s20NamePart1 = part1;
            r.s20NamePart2 = part2;
            r.reserved417 = reserved;
        };
    };
    expectKeyOrder(files::USERS, USR, USR_UserNameKey, {user("zed"), user("Adam"), user(""), user("bob")}, {1, 3, 0});
    const std::vector<Fill> parts{user("u1", "a", "Y"), user("u2", "B", "x"), user("u3", "c", "x"), user("u4")};
    expectKeyOrder(files::USERS, USR, USR_NamePart2Key, parts, {3, 1, 2, 0});
    expectKeyOrder(files::USERS, USR, USR_NamePart1Key, parts, {3, 0, 1, 2});
    expectKeyOrder(files::USERS, USR, USR_ReservedKey,
                   {user("u1", "", "", 0), user("u2", "", "", 0), user("u3", "", "", 7), user("u4", "", "", -7)},
                   {3, 2});
}

TEST_F(DataFilesTest, MemoAndCountKeysListInKeyOrder) {
    auto memo = [](int32_t id) { return std::function<void(MemoRecord&)>([=](MemoRecord& r) { r.ilID = id; }); };
    expectKeyOrder(files::MEMO, MMO, MMO_IDKey, {memo(9), memo(0), memo(2)}, {2, 0});
    auto date = [](int32_t d) { return std::function<void(CalRecord&)>([=](CalRecord& r) { r.ilDate = d; }); };
    expectKeyOrder(files::CAL, CAL, CAL_DateKey, {date(5), date(3), date(5)}, {1, 0, 2});
}

TEST_F(DataFilesTest, UniqueKeysRefuseEqualValues) {
    struct Case {
        const char* what;
        std::function<void()> first, second;
        rt::RecordFile& file;
    };
    const Case cases[] = {
        {"a user name differing only in case",
         [] { USR.s40UserName = "John Smith:Springfield"; }, [] { USR.s40UserName = "JOHN SMITH:springfield"; },
         files::USERS},
        {"an item identifier", [] { ITM.ilID = 7; }, [] { ITM.ilID = 7; }, files::ITEMS},
        {"a memo identifier", [] { MMO.ilID = 7; }, [] { MMO.ilID = 7; }, files::MEMO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear(USR), clear(ITM), clear(MMO);
        c.first();
        c.file.add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        clear(USR), clear(ITM), clear(MMO);
        c.second();
        c.file.add();
        EXPECT_EQ(rt::errorCode(), rt::err::kDuplicateKey);
        EXPECT_EQ(rt::errorText(), "CREATES DUPLICATE KEY");
        c.file.setToStart();
        int records = 0;
        while (c.file.next(), rt::errorCode() == 0) ++records;
        EXPECT_EQ(records, 1);
    }
}

TEST_F(DataFilesTest, TheDeliveredControlRecordIsRecordOne) {
    clear(CTL);
    files::CONTROL.get(1);
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    const Byte basic[32] = {8,  1,  2,  3,  7,  7,  7,  3,  8,  1,  0,  11, 12, 0,  8,  15,
                            24, 17, 18, 19, 20, 21, 22, 23, 24, 25, 16, 27, 28, 16, 30, 31};
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(CTL.s32AnsiColors[i], i);
        EXPECT_EQ(CTL.s32BasicColors[i], basic[i]);
    }
    EXPECT_EQ(CTL.ilNextItemID, 0);
    Bytes expected = clearedImage(703, {{0, 1}, {3, 23}, {119, 419}, {429, 599}, {603, 643}, {647, 703}});
    for (int i = 0; i < 32; ++i) expected[23 + i] = basic[i], expected[55 + i] = static_cast<unsigned char>(i);
    EXPECT_EQ(imageOf(CTL), expected) << "reserved fields blank or zero";
}

}  // namespace
}  // namespace vandara::test
