// The sysop tools on 100,000 and 1,000,000 items: verify, purge, and the bulletins of a day with
// 1,000 items, each beside the plain SQLite way to do the same work on a copy of the same files in
// the same run: counts from one scan of an index written in one transaction; the due items deleted
// along their index in one transaction, then those counts; and the bulletins from one query,
// their two files written whole (the new items also marked in one transaction). The plain
// bulletins must come out byte for byte as ours.
//
//   sysop_bench [ITEMS...] [verify] [bulletins] [purge]   (default: 100000 1000000, every case)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "forms/keyboard.h"
#include "plain_sqlite.h"
#include "platform/clock.h"
#include "platform/keyboard_queue.h"
#include "rounds.h"
#include "storage/sqlite_statement.h"
#include "sysop/bulletins.h"
#include "sysop/purge.h"
#include "sysop/verify_calendar.h"
#include "values/dates.h"
#include "values/strings.h"
#include "values/times.h"

using namespace vandara;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDayItems = 1000;   // on the bulletin's day
constexpr int kSpreadDays = 730;  // the other items, over two years around it
constexpr int kTextEvery = 20;    // one item in so many has a text, as do all of the day's

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "sysop_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        die(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3* openDirect(const fs::path& path) { return bench::openPlain(path); }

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

// Plain SQLite: the date and time of every item in one scan (along the index that holds both),
// counted by date, the counts written in one transaction. The fastest plain way found: a grouped
// query that counts in SQL takes a third longer.
void plainVerify(sqlite3* items, sqlite3* cal) {
    std::map<int32_t, std::pair<int16_t, int16_t>> counts;
    rt::SqliteStatement scan(items, "SELECT DateTimeKey_1, DateTimeKey_2 FROM records");
    std::pair<int16_t, int16_t>* entry = nullptr;  // the date's, while its items come in a row
    int32_t entryDate = 0;
    while (scan.step() == SQLITE_ROW) {
        const auto date = static_cast<int32_t>(scan.columnInt(0));
        if (!entry || date != entryDate) {
            entry = &counts[date];
            entryDate = date;
        }
        (scan.columnInt(1) > 6480000 ? entry->second : entry->first) += 1;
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
        rt::SqliteStatement due(items,
                                "SELECT id, data FROM records WHERE RemoveAfterKey_1 <= ?1 "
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

// The plain bulletins: both files made as strings from one query and written whole.
struct PlainBulletin {
    std::string ascii, ansi;

    static void line(std::string& file, std::string_view text) {
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        file.append(text).append("\r\n");
    }
    // The text between two borders.
    static std::string between(char left, std::string_view inside, char right) {
        std::string text(1, left);
        text.append(inside).push_back(right);
        return text;
    }
    void framed(std::string_view inside) {
        const std::string padded = rt::pad(inside, 77);
        line(ascii, between('*', padded, '*'));
        line(ansi, between('\xDE', padded, '\xDD'));
    }
    void bottom() {
        line(ascii, std::string(79, '*'));
        line(ansi, between('\xDE', std::string(77, '\xDC'), '\xDD'));
    }
    void header(std::string_view title) {
        const std::string centred = rt::center(title, 77);
        line(ascii, std::string(79, '*'));
        line(ascii, between('*', centred, '*'));
        line(ansi, std::string("\x1b[1;37;44m").append(between('\xDE', std::string(77, '\xDF'), '\xDD')));
        line(ansi, std::string("\xDE\x1b[5m").append(centred).append("\x1b[0m\x1b[1;37;44m\xDD"));
        bottom();
        framed("");
    }
    void item(const ItemRecord& item, const MemoRecord* text) {
        const std::string when = rt::pad(rt::shortDate(item.ilEventDate) + "  " + rt::time12(item.ilEventTime), 20);
        framed(std::string(29, ' ') + when + std::string(28, ' '));
        framed("    " + std::string(item.s70Desc.view()) + "   ");
        framed("");
        int last = 0;
        for (int k = 1; text && k <= 80; ++k)
            if (!text->s70Line[static_cast<size_t>(k - 1)].blank()) last = k;
        for (int k = 1; k <= last; ++k)
            framed("    " + std::string(text->s70Line[static_cast<size_t>(k - 1)].view()) + "   ");
        bottom();
    }
    void write(const fs::path& dir, const char* asciiName, const char* ansiName) {
        std::ofstream(dir / asciiName, std::ios::binary) << ascii;
        std::ofstream(dir / ansiName, std::ios::binary) << ansi;
    }
};

// Plain SQLite: the items of one query on the day, each listed with its text record; their
// record numbers and records.
std::vector<std::pair<int64_t, ItemRecord>> listItems(
    sqlite3* items, sqlite3* memo, const char* sql, int32_t day,
    const std::function<void(const ItemRecord&, const MemoRecord*)>& list) {
    std::vector<std::pair<int64_t, ItemRecord>> listed;
    rt::SqliteStatement scan(items, sql);
    rt::SqliteStatement text(memo, "SELECT data FROM records WHERE IDKey_1 = ?1");
    ItemRecord item;
    MemoRecord record;
    scan.bind(1, day);
    while (scan.step() == SQLITE_ROW) {
        std::memcpy(&item, scan.columnBlob(1).data(), sizeof item);
        text.bind(1, int64_t{item.ilID});
        const bool hasText = text.step() == SQLITE_ROW;
        if (hasText) std::memcpy(&record, text.columnBlob(0).data(), sizeof record);
        text.reset();
        list(item, hasText ? &record : nullptr);
        listed.emplace_back(scan.columnInt(0), item);
    }
    return listed;
}

// Plain SQLite: today's bulletin, one query of the day's items.
int plainDayBulletin(sqlite3* items, sqlite3* memo, int32_t day, const fs::path& dir) {
    PlainBulletin bulletin;
    bulletin.header("Calendar of Events for " + rt::longDate(day));
    const auto listed =
        listItems(items, memo,
                  "SELECT id, data FROM records WHERE DateTimeKey_1 = ?1 "
                  "ORDER BY DateTimeKey_1, DateTimeKey_2, id",
                  day, [&](const ItemRecord& item, const MemoRecord* text) { bulletin.item(item, text); });
    bulletin.line(bulletin.ansi, "\x1b[0m");
    bulletin.write(dir, "todaycal.asc", "todaycal.ans");
    return static_cast<int>(listed.size());
}

// Plain SQLite: the new items from today on, by the index of those not yet announced, written and
// then marked in one transaction.
int plainNewItems(sqlite3* items, sqlite3* memo, int32_t day, const fs::path& dir) {
    PlainBulletin bulletin;
    bool first = true;
    auto listed = listItems(items, memo,
                            "SELECT id, data FROM records WHERE UnannouncedKey_1 >= ?1 "
                            "ORDER BY UnannouncedKey_1, UnannouncedKey_2, id",
                            day, [&](const ItemRecord& item, const MemoRecord* text) {
                                if (first) bulletin.header("New Item(s) in the Calendar of Events");
                                first = false;
                                bulletin.item(item, text);
                            });
    if (listed.empty()) return 0;
    bulletin.line(bulletin.ansi, "\x1b[0m");
    bulletin.write(dir, "newcal.asc", "newcal.ans");
    check(sqlite3_exec(items, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), items, "begin");
    {
        rt::SqliteStatement mark(items,
                                 "UPDATE records SET data = ?1, UnannouncedKey_1 = NULL, "
                                 "UnannouncedKey_2 = NULL WHERE id = ?2");
        for (auto& [id, item] : listed) {
            item.s1Announced = "Y";
            mark.bindBlob(1, {reinterpret_cast<const unsigned char*>(&item), sizeof item});
            mark.bind(2, id);
            check(mark.step(), items, "mark");
            mark.reset();
        }
    }
    check(sqlite3_exec(items, "COMMIT", nullptr, nullptr, nullptr), items, "commit");
    return static_cast<int>(listed.size());
}

int64_t rows(const char* path) {
    sqlite3* db = openDirect(path);
    int64_t n = 0;
    {
        rt::SqliteStatement count(db, "SELECT count(*) FROM records");
        count.step();
        n = count.columnInt(0);
    }
    sqlite3_close(db);
    return n;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void sameFiles(const fs::path& ours, const fs::path& plain, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (fileBytes(ours / name) != fileBytes(plain / name) || fileBytes(ours / name).empty())
            die(std::string(name) + ": the plain bulletin differs from ours");
}

constexpr const char* kFiles[] = {"ITEMS.DAT", "MEMO.DAT", "CAL.DAT"};

// One side's files back as they were made, for a round that changes them.
void copyPristine(const fs::path& pristine, const fs::path& dir) {
    for (const char* name : kFiles) {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(dir / (std::string(name) + suffix));
        fs::copy_file(pristine / name, dir / name, fs::copy_options::overwrite_existing);
    }
}

void restoreOurs(const fs::path& pristine, const fs::path& ours) {
    for (const auto& entry : files::openingOrder()) entry.file.close();
    copyPristine(pristine, ours);
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        if (rt::errorCode() != 0) die(std::string(entry.label) + " - " + rt::errorText());
    }
}

struct PlainFiles {
    sqlite3 *items = nullptr, *memo = nullptr, *cal = nullptr;

    void open(const fs::path& dir) {
        items = openDirect(dir / "ITEMS.DAT");
        memo = openDirect(dir / "MEMO.DAT");
        cal = openDirect(dir / "CAL.DAT");
    }
    void close() {
        for (sqlite3* db : {items, memo, cal}) sqlite3_close(db);
        items = memo = cal = nullptr;
    }
    void restore(const fs::path& pristine, const fs::path& dir) {
        close();
        copyPristine(pristine, dir);
        open(dir);
    }
};

// The counts a verify left, record by record in date order.
std::vector<std::string> countRecords(const fs::path& path) {
    sqlite3* db = openDirect(path);
    std::vector<std::string> records;
    {
        rt::SqliteStatement all(db, "SELECT data FROM records ORDER BY DateKey_1");
        while (all.step() == SQLITE_ROW) {
            const auto bytes = all.columnBlob(0);
            records.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    sqlite3_close(db);
    return records;
}

struct Cases {
    bool verify = true, bulletins = true, purge = true;
};

void benchmarkAt(int64_t total, const Cases& cases) {
    const fs::path base = fs::temp_directory_path() / ("sysop-bench-" + std::to_string(getpid()));
    const fs::path ours = base / "ours", plain = base / "plain", pristine = base / "pristine";
    if (auto failure = installDataFiles(ours)) die(*failure);
    const fs::path started = fs::current_path();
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
    const size_t texts = memos.size();
    items = {};
    memos = {};
    for (const fs::path& dir : {plain, pristine}) {
        fs::create_directories(dir);
        for (const char* name : kFiles) fs::copy_file(ours / name, dir / name);
    }
    restoreOurs(pristine, ours);
    PlainFiles db;
    db.open(plain);
    // Every wait of the forms is answered with Enter: today's purge date, confirm, the last keys.
    rt::setWaitHook([] { return platform::keyboardQueue().push(rt::key::toKeystroke(rt::key::Enter)); });

    std::printf("%" PRId64 " items, %zu texts, %d on the bulletin's day\n\n", total, texts, kDayItems);
    bench::tableHeader("seconds", "plain SQLite");
    constexpr int kRounds = 5;
    const char* const format = "%.4f";

    if (cases.verify) {
        bench::tableRow("verify: rebuild the counts of every item",
                        bench::compare(
                            kRounds, [] { return bench::secondsOf(VERIFYCAL); },
                            [&] { return bench::secondsOf([&] { plainVerify(db.items, db.cal); }); }),
                        format);
        if (countRecords(ours / "CAL.DAT") != countRecords(plain / "CAL.DAT")) die("the verifies counted differently");
    }

    if (cases.bulletins) {
        bench::tableRow("today's bulletin: 1,000 items, two files",
                        bench::compare(
                            kRounds, [] { return bench::secondsOf([] { MAKEBULL(2); }); },
                            [&] {
                                return bench::secondsOf([&] {
                                    if (plainDayBulletin(db.items, db.memo, today, plain) != kDayItems)
                                        die("the day's scan missed items");
                                });
                            }),
                        format);
        sameFiles(ours, plain, {"todaycal.asc", "todaycal.ans"});

        // Each round finds the 1,000 items new again.
        bench::Comparison newItems = bench::compare(
            kRounds,
            [&] {
                restoreOurs(pristine, ours);
                return bench::secondsOf([] { MAKEBULL(1); });
            },
            [&] {
                db.restore(pristine, plain);
                return bench::secondsOf([&] {
                    if (plainNewItems(db.items, db.memo, today, plain) != kDayItems)
                        die("the new items were missed");
                });
            });
        bench::tableRow("new-items bulletin: 1,000 new, marked", newItems, format);
        sameFiles(ours, plain, {"newcal.asc", "newcal.ans"});
    }

    if (cases.purge) {
        // Today is the purge date: the day's items and those of the year before go.
        int deleted = 0;
        const bench::Comparison purge = bench::compare(
            3,
            [&] {
                restoreOurs(pristine, ours);
                return bench::secondsOf(PURGE);
            },
            [&] {
                db.restore(pristine, plain);
                const int64_t before = rows((plain / "ITEMS.DAT").c_str());
                const double time =
                    bench::secondsOf([&] { deleted = plainPurge(db.items, db.memo, db.cal, today); });
                if (before - rows((plain / "ITEMS.DAT").c_str()) != deleted) die("the plain purge miscounted");
                return time;
            });
        if (rows((ours / "ITEMS.DAT").c_str()) != rows((plain / "ITEMS.DAT").c_str()))
            die("the purges kept different items");
        if (countRecords(ours / "CAL.DAT") != countRecords(plain / "CAL.DAT")) die("the purges counted differently");
        bench::tableRow("purge: delete " + std::to_string(deleted) + " items, verify the rest", purge, format);
    }
    std::printf("\n");

    rt::setWaitHook(nullptr);
    db.close();
    for (const auto& entry : files::openingOrder()) entry.file.close();
    fs::current_path(started);
    fs::remove_all(base);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes;
    Cases cases;
    bool chosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "verify" || arg == "bulletins" || arg == "purge") {
            if (!chosen) cases = {false, false, false};
            chosen = true;
            (arg == "verify" ? cases.verify : arg == "bulletins" ? cases.bulletins : cases.purge) = true;
        } else {
            sizes.push_back(std::atoll(argv[i]));
        }
    }
    if (sizes.empty()) sizes = {100000, 1000000};
    for (const int64_t total : sizes) benchmarkAt(total, cases);
    return 0;
}
