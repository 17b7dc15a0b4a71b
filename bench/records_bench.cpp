// Record files on 1,000,000 items: what the procedures' reads and NEXTID cost through the record
// file, beside the plain SQLite way to do the same in the same run (one LIMIT query for a page,
// one query for a get, one read-and-rewrite transaction for an identifier).
//
//   records_bench [ITEMS]   (default 1000000)
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "plain_sqlite.h"
#include "rounds.h"
#include "storage/record_file.h"

using namespace vandara;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t kFirstDate = 69765;  // 1 January 1992
constexpr int32_t kDates = 36500;      // a hundred years of dates

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "records_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        die(std::string(what) + ": " + sqlite3_errmsg(db));
}

void checkRecordFile(const char* what) {
    if (rt::errorCode() != 0) die(std::string(what) + ": " + rt::errorText());
}

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql); }
    ~Statement() { sqlite3_finalize(s); }
    void reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// As the record files open theirs: the same busy handler, so that the nodes' waits for the lock
// are alike on both sides.
sqlite3* openDirect(const char* path) { return bench::openPlain(path); }

// Fills a file with records straight into its table, then lets the record file compute its keys.
double load(const char* path, const rt::RecordLayout& layout, int64_t count,
            const std::function<void(int64_t, unsigned char*)>& make) {
    sqlite3* db = openDirect(path);
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    {
        Statement insert(db, "INSERT INTO records(id, data) VALUES (?1, ?2)");
        std::vector<unsigned char> record(layout.size);
        for (int64_t i = 1; i <= count; ++i) {
            make(i, record.data());
            sqlite3_bind_int64(insert.s, 1, i);
            sqlite3_bind_blob(insert.s, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
            check(sqlite3_step(insert.s), db, "insert");
            insert.reset();
        }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    std::vector<unsigned char> buffer(layout.size);
    rt::RecordFile file(layout, path, buffer.data());
    const auto start = Clock::now();
    file.build();
    checkRecordFile("build");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plain way to issue an identifier: one transaction that reads the counter and rewrites it.
class OneTransactionNextId {
public:
    explicit OneTransactionNextId(sqlite3* db) : db_(db) {}
    int32_t operator()() {
        ControlRecord record;
        check(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db_, "begin");
        check(sqlite3_step(read_.s), db_, "read");
        std::memcpy(&record, sqlite3_column_blob(read_.s, 0), sizeof record);
        read_.reset();
        record.ilNextItemID += 1;
        sqlite3_bind_blob(update_.s, 1, &record, sizeof record, SQLITE_STATIC);
        check(sqlite3_step(update_.s), db_, "update");
        update_.reset();
        check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit");
        return record.ilNextItemID;
    }

private:
    sqlite3* db_;
    Statement read_{db_, "SELECT data FROM records WHERE id = 1"};
    Statement update_{db_, "UPDATE records SET data = ?1 WHERE id = 1"};
};

// Wall time per identifier with `nodes` processes taking `each` identifiers at once.
double nextIdAcrossNodes(int nodes, int each, bool direct) {
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (int n = 0; n < nodes; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (direct) {
                sqlite3* db = openDirect("CONTROL.DAT");
                OneTransactionNextId nextId(db);
                for (int i = 0; i < each; ++i) nextId();
            } else {
                files::CONTROL.open();
                for (int i = 0; i < each; ++i) NEXTID("I");
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a NEXTID node failed");
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / (nodes * each);
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t items = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / ("records-bench-" + std::to_string(getpid()));
    if (auto failure = installDataFiles(dir)) die(*failure);
    std::filesystem::current_path(dir);

    std::mt19937 random(1);
    const double itemBuild = load("ITEMS.DAT", itemsLayout, items, [&](int64_t i, unsigned char* bytes) {
        ItemRecord item{};
        item.ilID = static_cast<int32_t>(i);
        item.s40UserName = "Caller " + std::to_string(random() % 500);
        item.ilEventDate = kFirstDate + static_cast<int32_t>(random() % kDates);
        item.ilEventTime = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
        item.ilRemoveAfter = item.ilEventDate;
        item.ilDateAdded = kFirstDate;
        item.s70Desc = "Item " + std::to_string(i);
        std::memcpy(bytes, &item, sizeof item);
    });
    const double calBuild = load("CAL.DAT", calLayout, kDates, [](int64_t i, unsigned char* bytes) {
        CalRecord counts{};
        counts.ilDate = kFirstDate + static_cast<int32_t>(i - 1);
        counts.isDayCount = 1;
        std::memcpy(bytes, &counts, sizeof counts);
    });
    std::printf("%" PRId64 " items; keys built in %.1f s (ITEMS.DAT), %.2f s (CAL.DAT, %d dates)\n\n", items, itemBuild,
                calBuild, kDates);

    files::ITEMS.open();
    files::CAL.open();
    checkRecordFile("open");
    sqlite3* itemsDb = openDirect("ITEMS.DAT");
    sqlite3* calDb = openDirect("CAL.DAT");
    std::vector<int32_t> dates(5000);
    for (int32_t& date : dates) date = kFirstDate + static_cast<int32_t>(random() % kDates);
    const int calls = static_cast<int>(dates.size());
    constexpr int kRounds = 7;

    bench::tableHeader("microseconds each", "plain SQLite");
    {
        unsigned char page[sizeof(ItemRecord)];
        Statement limit10(itemsDb,
                          "SELECT id, data FROM records WHERE (DateTimeKey_1, DateTimeKey_2) >= (?1, ?2) ORDER BY "
                          "DateTimeKey_1, DateTimeKey_2, id LIMIT 10");
        bench::tableRow("ITM:DateTimeKey: position, read 10 forward",
                        bench::compare(
                            kRounds,
                            [&] {
                                return bench::microsecondsPerCall(calls, [&](int i) {
                                    clear(ITM);
                                    ITM.ilEventDate = dates[static_cast<size_t>(i)];
                                    files::ITEMS.set(ITM_DateTimeKey);
                                    for (int n = 0; n < 10; ++n) files::ITEMS.next();
                                });
                            },
                            [&] {
                                return bench::microsecondsPerCall(calls, [&](int i) {
                                    sqlite3_bind_int64(limit10.s, 1, dates[static_cast<size_t>(i)]);
                                    sqlite3_bind_int64(limit10.s, 2, 0);
                                    while (sqlite3_step(limit10.s) == SQLITE_ROW)
                                        std::memcpy(page, sqlite3_column_blob(limit10.s, 1), sizeof page);
                                    limit10.reset();
                                });
                            }));

        Statement byDate(calDb, "SELECT data FROM records WHERE DateKey_1 = ?1 ORDER BY id LIMIT 1");
        unsigned char counts[sizeof(CalRecord)];
        bench::tableRow("CAL:DateKey: get by key",
                        bench::compare(
                            kRounds,
                            [&] {
                                return bench::microsecondsPerCall(calls, [&](int i) {
                                    clear(CAL);
                                    CAL.ilDate = dates[static_cast<size_t>(i)];
                                    files::CAL.get(CAL_DateKey);
                                });
                            },
                            [&] {
                                return bench::microsecondsPerCall(calls, [&](int i) {
                                    sqlite3_bind_int64(byDate.s, 1, dates[static_cast<size_t>(i)]);
                                    if (sqlite3_step(byDate.s) == SQLITE_ROW)
                                        std::memcpy(counts, sqlite3_column_blob(byDate.s, 0), sizeof counts);
                                    byDate.reset();
                                });
                            }));
    }
    sqlite3_close(itemsDb);
    sqlite3_close(calDb);
    files::ITEMS.close();
    files::CAL.close();

    // A durable write each: the disk's pace decides, so the turns matter most here.
    sqlite3* controlDb = openDirect("CONTROL.DAT");
    files::CONTROL.open();
    checkRecordFile("open CONTROL.DAT");
    {
        OneTransactionNextId oneTransaction(controlDb);
        bench::tableRow("NEXTID, 1 process",
                        bench::compare(
                            kRounds, [] { return bench::microsecondsPerCall(300, [](int) { NEXTID("I"); }); },
                            [&] { return bench::microsecondsPerCall(300, [&](int) { oneTransaction(); }); }));
    }
    files::CONTROL.close();
    sqlite3_close(controlDb);
    for (const int nodes : {8, 32, 64})
        bench::tableRow("NEXTID, " + std::to_string(nodes) + " processes at once (wall time / id)",
                        bench::compare(
                            5, [=] { return nextIdAcrossNodes(nodes, 2400 / nodes, false); },
                            [=] { return nextIdAcrossNodes(nodes, 2400 / nodes, true); }));
    std::printf(
        "\nplain SQLite: the page is one LIMIT 10 query, the get one query of the first record with the "
        "date, an identifier one transaction that reads the counter and rewrites it; its connections are opened as "
        "the record files open theirs, with the same busy handler.\n");

    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return 0;
}
