// The sysop tools on 100,000 items: verify, purge, and the bulletins of a day with 1,000 items,
// each beside plain SQLite counting and scanning the same rows of a copy of the same files in the
// same run.
//
//   sysop_bench [ITEMS]   (default 100000)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "platform/clock.h"
#include "platform/keyboard_queue.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/sqlite_statement.h"
#include "sysop/makebull.h"
#include "sysop/sysop_menu.h"

using namespace vandara;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDayItems = 1000;     // on the bulletin's day
constexpr int kSpreadDays = 730;    // the other items, over two years around it
constexpr int kTextEvery = 20;      // one item in so many has a text, as do all of the day's

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "sysop_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        die(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3* openDirect(const fs::path& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, path.c_str());
    sqlite3_busy_timeout(db, 10000);
    check(sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), db, "synchronous");
    return db;
}

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Record>
void bindRecord(rt::SqliteStatement& insert, int64_t id, const Record& record) {
    insert.bind(1, id);
    insert.bindBlob(2, {reinterpret_cast<const unsigned char*>(&record), sizeof record});
}

// Writes the records straight into the files' tables; the record files then compute their keys.
void load(const std::vector<ItemRecord>& items, const std::vector<MemoRecord>& memos) {
    for (const auto& [path, count] : {std::pair{"ITEMS.DAT", items.size()}, std::pair{"MEMO.DAT", memos.size()}}) {
        sqlite3* db = openDirect(path);
        check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
        {
            rt::SqliteStatement insert(db, "INSERT INTO records(id, data) VALUES (?1, ?2)");
            for (size_t i = 0; i < count; ++i) {
                if (std::string_view(path) == "ITEMS.DAT")
                    bindRecord(insert, static_cast<int64_t>(i + 1), items[i]);
                else
                    bindRecord(insert, static_cast<int64_t>(i + 1), memos[i]);
                check(insert.step(), db, "insert");
                insert.reset();
            }
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        sqlite3_close(db);
    }
    files::ITEMS.build();
    files::MEMO.build();
    if (rt::errorCode() != 0) die("build: " + rt::errorText());
}

int32_t longAt(std::span<const unsigned char> bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Plain SQLite: the items scanned in one statement and counted by date, the counts written in one
// transaction.
void plainVerify(sqlite3* items, sqlite3* cal) {
    std::map<int32_t, std::pair<int16_t, int16_t>> counts;
    rt::SqliteStatement scan(items, "SELECT DateTimeKey_1, DateTimeKey_2 FROM records");
    while (scan.step() == SQLITE_ROW) {
        auto& entry = counts[static_cast<int32_t>(scan.columnInt(0))];
        (scan.columnInt(1) > 6480000 ? entry.second : entry.first) += 1;
    }
    check(sqlite3_exec(cal, "BEGIN IMMEDIATE; DELETE FROM records", nullptr, nullptr, nullptr), cal, "empty");
    rt::SqliteStatement insert(cal, "INSERT INTO records(data, DateKey_1) VALUES (?1, ?2)");
    for (const auto& [date, dayEvening] : counts) {
        CalRecord record{};
        record.ilDate = date;
        record.isDayCount = dayEvening.first;
        record.isEveningCount = dayEvening.second;
        insert.bindBlob(1, {reinterpret_cast<const unsigned char*>(&record), sizeof record});
        insert.bind(2, date);
        check(insert.step(), cal, "insert counts");
        insert.reset();
    }
    check(sqlite3_exec(cal, "COMMIT", nullptr, nullptr, nullptr), cal, "commit");
}

// Plain SQLite: the items due scanned along their index and deleted with their texts, then the
// counts as above.
int plainPurge(sqlite3* items, sqlite3* memo, sqlite3* cal, int32_t date) {
    int deleted = 0;
    check(sqlite3_exec(items, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), items, "begin");
    check(sqlite3_exec(memo, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), memo, "begin");
    {
        rt::SqliteStatement due(items, "SELECT id, data FROM records WHERE RemoveAfterKey_1 <= ?1 "
                                       "ORDER BY RemoveAfterKey_1, id");
        rt::SqliteStatement erase(items, "DELETE FROM records WHERE id = ?1");
        rt::SqliteStatement eraseText(memo, "DELETE FROM records WHERE IDKey_1 = ?1");
        due.bind(1, date);
        while (due.step() == SQLITE_ROW) {
            check(erase.run(due.columnInt(0)), items, "delete");
            check(eraseText.run(longAt(due.columnBlob(1), offsetof(ItemRecord, ilID))), memo, "delete text");
            ++deleted;
        }
    }
    check(sqlite3_exec(memo, "COMMIT", nullptr, nullptr, nullptr), memo, "commit");
    check(sqlite3_exec(items, "COMMIT", nullptr, nullptr, nullptr), items, "commit");
    plainVerify(items, cal);
    return deleted;
}

// Plain SQLite: the items from (day, time) on in date and time order, up to the end of the day or of
// the file, each one listed (not yet announced, when asked) with its text record.
int plainScan(sqlite3* items, sqlite3* memo, int32_t day, bool wholeDay, bool onlyNew) {
    int listed = 0;
    rt::SqliteStatement scan(items, wholeDay ? "SELECT data FROM records WHERE DateTimeKey_1 = ?1 "
                                               "ORDER BY DateTimeKey_1, DateTimeKey_2, id"
                                             : "SELECT data FROM records WHERE DateTimeKey_1 >= ?1 "
                                               "ORDER BY DateTimeKey_1, DateTimeKey_2, id");
    rt::SqliteStatement text(memo, "SELECT data FROM records WHERE IDKey_1 = ?1");
    MemoRecord record;
    scan.bind(1, day);
    while (scan.step() == SQLITE_ROW) {
        const auto item = scan.columnBlob(0);
        if (onlyNew && item[offsetof(ItemRecord, s1Announced)] == 'Y') continue;
        text.bind(1, longAt(item, offsetof(ItemRecord, ilID)));
        if (text.step() == SQLITE_ROW) std::memcpy(&record, text.columnBlob(0).data(), sizeof record);
        text.reset();
        ++listed;
    }
    return listed;
}

int64_t rows(const char* path) {
    sqlite3* db = openDirect(path);
    rt::SqliteStatement count(db, "SELECT count(*) FROM records");
    count.step();
    const int64_t n = count.columnInt(0);
    count = {};
    sqlite3_close(db);
    return n;
}

void row(const char* what, double ours, double plain) {
    std::printf("| %-52s | %9.3f | %9.3f | %6.2f |\n", what, ours, plain, ours / plain);
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t total = argc > 1 ? std::atoll(argv[1]) : 100000;
    const fs::path base = fs::temp_directory_path() / ("sysop-bench-" + std::to_string(getpid()));
    const fs::path ours = base / "ours", plain = base / "plain";
    if (auto failure = installDataFiles(ours)) die(*failure);
    fs::current_path(ours);
    platform::clock().startAt(rt::DATE(6, 15, 1993), 3600001);
    const int32_t today = rt::TODAY();

    std::mt19937 random(7);
    std::vector<ItemRecord> items;
    std::vector<MemoRecord> memos;
    for (int64_t i = 1; i <= total; ++i) {
        ItemRecord item{};
        item.ilID = static_cast<int32_t>(i);
        item.s40UserName = "Caller " + std::to_string(random() % 300);
        const int32_t spread = today - kSpreadDays / 2 + static_cast<int32_t>(random() % kSpreadDays);
        item.ilEventDate = i <= kDayItems ? today : spread == today ? today + 1 : spread;
        item.ilEventTime = random() % 4 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
        item.ilRemoveAfter = item.ilEventDate;
        item.ilDateAdded = today - 400;
        item.s70Desc = "Item " + std::to_string(i) + " of the community calendar";
        item.s1Announced = i <= kDayItems ? "" : "Y";  // the day's items are the new ones
        items.push_back(item);
        if (i <= kDayItems || i % kTextEvery == 0) {
            MemoRecord memo{};
            memo.ilID = item.ilID;
            memo.s70Line[0] = "First line of the text of item " + std::to_string(i);
            memo.s70Line[2] = "Third line, after a blank one";
            memos.push_back(memo);
        }
    }
    load(items, memos);
    fs::create_directories(plain);
    for (const char* name : {"ITEMS.DAT", "MEMO.DAT", "CAL.DAT"}) fs::copy_file(ours / name, plain / name);
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        if (rt::errorCode() != 0) die(std::string(entry.label) + " - " + rt::errorText());
    }
    sqlite3* plainItems = openDirect(plain / "ITEMS.DAT");
    sqlite3* plainMemo = openDirect(plain / "MEMO.DAT");
    sqlite3* plainCal = openDirect(plain / "CAL.DAT");
    // Every wait of the forms is answered with Enter: today's purge date, confirm, the last keys.
    rt::setWaitHook([] { return platform::keyboardQueue().push(rt::key::toKeystroke(rt::key::Enter)); });

    std::printf("%" PRId64 " items, %zu texts, %d on the bulletin's day\n\n", total, memos.size(), kDayItems);
    std::printf("| %-52s | %9s | %9s | %6s |\n", "seconds", "Vandara", "SQLite", "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(8, '-').c_str());

    const double verifyOurs = seconds(VERIFYCAL);
    const double verifyPlain = seconds([&] { plainVerify(plainItems, plainCal); });
    row("verify: rebuild the counts of every item", verifyOurs, verifyPlain);

    const double todayOurs = seconds([] { MAKEBULL(2); });
    const double todayPlain = seconds([&] {
        if (plainScan(plainItems, plainMemo, today, true, false) != kDayItems) die("the day scan missed items");
    });
    row("today's bulletin: 1,000 items, two files", todayOurs, todayPlain);
    int scanned = 0;
    const double newOurs = seconds([] { MAKEBULL(1); });
    const double newPlain = seconds([&] { scanned = plainScan(plainItems, plainMemo, today, false, true); });
    if (scanned != kDayItems) die("the new-items scan found " + std::to_string(scanned));
    row("new-items bulletin: 1,000 new among the items ahead", newOurs, newPlain);

    // Today is the purge date: the day's items and those of the year before go.
    const int64_t before = rows("ITEMS.DAT");
    const double purgeOurs = seconds(PURGE);
    int deleted = 0;
    const double purgePlain = seconds([&] { deleted = plainPurge(plainItems, plainMemo, plainCal, today); });
    if (before - rows("ITEMS.DAT") != deleted) die("the purges deleted different items");
    row(("purge: delete " + std::to_string(deleted) + " items, verify the rest").c_str(), purgeOurs, purgePlain);

    rt::setWaitHook(nullptr);
    sqlite3_close(plainItems);
    sqlite3_close(plainMemo);
    sqlite3_close(plainCal);
    for (const auto& entry : files::openingOrder()) entry.file.close();
    fs::current_path(base.parent_path());
    fs::remove_all(base);
    return 0;
}
