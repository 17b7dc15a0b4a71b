// Record files on 1,000,000 items: what the procedures' reads and NEXTID cost through the record
// file, beside the same SQL statements run directly on SQLite in the same run.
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

#include "data/files.h"
#include "data/install.h"
#include "data/nextid.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "runtime/record_file.h"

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

sqlite3* openDirect(const char* path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr), db, path);
    sqlite3_busy_timeout(db, 10000);
    check(sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), db, "synchronous");
    return db;
}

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

// Mean microseconds per call over `rounds` calls.
double perCall(int rounds, const std::function<void(int)>& call) {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) call(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void row(const char* what, double ours, double direct) {
    std::printf("| %-44s | %10.2f | %10.2f | %5.2f |\n", what, ours, direct, ours / direct);
}

int32_t longAt(const unsigned char* bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// The statements the record file runs for "position on the key value, then read on".
const char* const kDateTimeFrom =
    "SELECT id, data FROM (SELECT id, data FROM records WHERE DateTimeKey_1 = ?1 AND DateTimeKey_2 = ?2 AND id >= ?3 "
    "ORDER BY id LIMIT 1) UNION ALL SELECT id, data FROM (SELECT id, data FROM records WHERE (DateTimeKey_1, "
    "DateTimeKey_2) > (?1, ?2) ORDER BY DateTimeKey_1, DateTimeKey_2, id LIMIT 1) LIMIT 1";
const char* const kDateTimeAfter =
    "SELECT id, data FROM (SELECT id, data FROM records WHERE DateTimeKey_1 = ?1 AND DateTimeKey_2 = ?2 AND id > ?3 "
    "ORDER BY id LIMIT 1) UNION ALL SELECT id, data FROM (SELECT id, data FROM records WHERE (DateTimeKey_1, "
    "DateTimeKey_2) > (?1, ?2) ORDER BY DateTimeKey_1, DateTimeKey_2, id LIMIT 1) LIMIT 1";
const char* const kCalFrom =
    "SELECT id, data FROM (SELECT id, data FROM records WHERE DateKey_1 = ?1 AND id >= ?2 ORDER BY id LIMIT 1) "
    "UNION ALL SELECT id, data FROM (SELECT id, data FROM records WHERE (DateKey_1) > (?1) ORDER BY DateKey_1, id "
    "LIMIT 1) LIMIT 1";

// Reads 10 items from (date, 0) on, the way the day list loads a page, through the given seeks.
void directPage(sqlite3* db, Statement& from, Statement& after, int32_t date, unsigned char* out) {
    Statement* seek = &from;
    int64_t id = INT64_MIN;
    int32_t keyDate = date, keyTime = 0;
    for (int n = 0; n < 10; ++n) {
        sqlite3_bind_int64(seek->s, 1, keyDate);
        sqlite3_bind_int64(seek->s, 2, keyTime);
        sqlite3_bind_int64(seek->s, 3, id);
        const int result = sqlite3_step(seek->s);
        if (result != SQLITE_ROW) {
            check(result, db, "page");
            seek->reset();
            return;
        }
        id = sqlite3_column_int64(seek->s, 0);
        std::memcpy(out, sqlite3_column_blob(seek->s, 1), sizeof(ItemRecord));
        seek->reset();
        keyDate = longAt(out, offsetof(ItemRecord, ilEventDate));
        keyTime = longAt(out, offsetof(ItemRecord, ilEventTime));
        seek = &after;
    }
}

// NEXTID's statements: hold and read record 1, then rewrite it and give the hold up, as two
// immediate transactions; a hold of another station makes it wait and try again.
class DirectNextId {
public:
    explicit DirectNextId(sqlite3* db) : db_(db) {}
    int32_t operator()(const std::string& station);

private:
    sqlite3* db_;
    Statement read_{db_, "SELECT data FROM records WHERE id = ?1"};
    Statement holdOf_{db_, "SELECT station, taken FROM holds WHERE record = ?1"};
    Statement take_{db_, "INSERT OR REPLACE INTO holds(record, station, taken) VALUES (?1, ?2, ?3)"};
    Statement dropOthers_{db_, "DELETE FROM holds WHERE station = ?1 AND record <> ?2"};
    Statement update_{db_, "UPDATE records SET data = ?1 WHERE id = ?2"};
    Statement drop_{db_, "DELETE FROM holds WHERE record = ?1"};
};

int32_t DirectNextId::operator()(const std::string& station) {
    sqlite3* db = db_;
    Statement *read = &read_, *holdOf = &holdOf_, *take = &take_, *dropOthers = &dropOthers_, *update = &update_,
              *drop = &drop_;
    auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    auto heldByOther = [&] {
        sqlite3_bind_int64(holdOf->s, 1, 1);
        const bool held = sqlite3_step(holdOf->s) == SQLITE_ROW &&
                          station != reinterpret_cast<const char*>(sqlite3_column_text(holdOf->s, 0)) &&
                          nowMs() - sqlite3_column_int64(holdOf->s, 1) < 60000;
        holdOf->reset();
        return held;
    };
    ControlRecord record;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_bind_int64(read->s, 1, 1);
        check(sqlite3_step(read->s), db, "read");
        std::memcpy(&record, sqlite3_column_blob(read->s, 0), sizeof record);
        read->reset();
        if (!heldByOther()) break;
        check(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), db, "rollback");
        usleep(static_cast<useconds_t>(pause.count()));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    sqlite3_bind_int64(take->s, 1, 1);
    sqlite3_bind_text(take->s, 2, station.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(take->s, 3, nowMs());
    check(sqlite3_step(take->s), db, "take");
    take->reset();
    sqlite3_bind_text(dropOthers->s, 1, station.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(dropOthers->s, 2, 1);
    check(sqlite3_step(dropOthers->s), db, "drop others");
    dropOthers->reset();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

    record.ilNextItemID += 1;
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    heldByOther();
    sqlite3_bind_blob(update->s, 1, &record, sizeof record, SQLITE_STATIC);
    sqlite3_bind_int64(update->s, 2, 1);
    check(sqlite3_step(update->s), db, "update");
    update->reset();
    sqlite3_bind_int64(drop->s, 1, 1);
    check(sqlite3_step(drop->s), db, "drop");
    drop->reset();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    return record.ilNextItemID;
}

// Wall time per identifier with `nodes` processes taking `each` identifiers at once.
double nextIdAcrossNodes(int nodes, int each, bool direct) {
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (int n = 0; n < nodes; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (direct) {
                sqlite3* db = openDirect("CONTROL.DAT");
                const std::string station = rt::stationName();
                DirectNextId nextId(db);
                for (int i = 0; i < each; ++i) nextId(station);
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
    std::printf("%" PRId64 " items; keys built in %.1f s (ITEMS.DAT), %.2f s (CAL.DAT, %d dates)\n\n", items,
                itemBuild, calBuild, kDates);

    files::ITEMS.open();
    files::CAL.open();
    checkRecordFile("open");
    sqlite3* itemsDb = openDirect("ITEMS.DAT");
    sqlite3* calDb = openDirect("CAL.DAT");
    std::vector<int32_t> dates(20000);
    for (int32_t& date : dates) date = kFirstDate + static_cast<int32_t>(random() % kDates);
    const int rounds = static_cast<int>(dates.size());

    std::printf("| %-44s | %10s | %10s | %5s |\n", "operation (microseconds each)", "record file", "SQLite",
                "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(7, '-').c_str());

    const double pageOurs = perCall(rounds, [&](int i) {
        clear(ITM);
        ITM.ilEventDate = dates[static_cast<size_t>(i)];
        files::ITEMS.set(ITM_DateTimeKey);
        for (int n = 0; n < 10; ++n) files::ITEMS.next();
    });
    unsigned char page[sizeof(ItemRecord)];
    Statement from(itemsDb, kDateTimeFrom), after(itemsDb, kDateTimeAfter);
    const double pageDirect =
        perCall(rounds, [&](int i) { directPage(itemsDb, from, after, dates[static_cast<size_t>(i)], page); });
    row("ITM:DateTimeKey: position, read 10 forward", pageOurs, pageDirect);

    Statement limit10(itemsDb,
                      "SELECT id, data FROM records WHERE (DateTimeKey_1, DateTimeKey_2) >= (?1, ?2) ORDER BY "
                      "DateTimeKey_1, DateTimeKey_2, id LIMIT 10");
    const double pageOneQuery = perCall(rounds, [&](int i) {
        sqlite3_bind_int64(limit10.s, 1, dates[static_cast<size_t>(i)]);
        sqlite3_bind_int64(limit10.s, 2, 0);
        while (sqlite3_step(limit10.s) == SQLITE_ROW) std::memcpy(page, sqlite3_column_blob(limit10.s, 1), sizeof page);
        limit10.reset();
    });
    row("  (the same page as one LIMIT 10 query)", pageOurs, pageOneQuery);

    const double calOurs = perCall(rounds, [&](int i) {
        clear(CAL);
        CAL.ilDate = dates[static_cast<size_t>(i)];
        files::CAL.get(CAL_DateKey);
    });
    Statement calFrom(calDb, kCalFrom);
    unsigned char counts[sizeof(CalRecord)];
    const double calDirect = perCall(rounds, [&](int i) {
        sqlite3_bind_int64(calFrom.s, 1, dates[static_cast<size_t>(i)]);
        sqlite3_bind_int64(calFrom.s, 2, INT64_MIN);
        if (sqlite3_step(calFrom.s) == SQLITE_ROW) std::memcpy(counts, sqlite3_column_blob(calFrom.s, 1), sizeof counts);
        calFrom.reset();
    });
    row("CAL:DateKey: get by key", calOurs, calDirect);
    sqlite3_close(itemsDb);
    sqlite3_close(calDb);
    files::ITEMS.close();
    files::CAL.close();

    // fsync dominates NEXTID, and the disk's pace drifts: the two sides take turns, and the
    // median of the turns counts.
    const int single = 1000;
    sqlite3* controlDb = openDirect("CONTROL.DAT");
    const std::string station = rt::stationName();
    DirectNextId directNextId(controlDb);
    Statement read(controlDb, "SELECT data FROM records WHERE id = 1");
    Statement update(controlDb, "UPDATE records SET data = ?1 WHERE id = 1");
    files::CONTROL.open();
    checkRecordFile("open CONTROL.DAT");
    std::vector<double> ours, direct, oneTransaction;
    for (int turn = 0; turn < 5; ++turn) {
        ours.push_back(perCall(single, [](int) { NEXTID("I"); }));
        direct.push_back(perCall(single, [&](int) { directNextId(station); }));
        oneTransaction.push_back(perCall(single, [&](int) {
            ControlRecord record;
            sqlite3_exec(controlDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_step(read.s);
            std::memcpy(&record, sqlite3_column_blob(read.s, 0), sizeof record);
            read.reset();
            record.ilNextItemID += 1;
            sqlite3_bind_blob(update.s, 1, &record, sizeof record, SQLITE_STATIC);
            sqlite3_step(update.s);
            update.reset();
            sqlite3_exec(controlDb, "COMMIT", nullptr, nullptr, nullptr);
        }));
    }
    files::CONTROL.close();
    const double idOurs = median(ours);
    row("NEXTID, 1 process", idOurs, median(direct));
    row("  (read and rewrite in one transaction)", idOurs, median(oneTransaction));
    std::vector<double> oursNodes, directNodes;
    for (int turn = 0; turn < 3; ++turn) {
        oursNodes.push_back(nextIdAcrossNodes(8, 1000, false));
        directNodes.push_back(nextIdAcrossNodes(8, 1000, true));
    }
    row("NEXTID, 8 processes at once (wall time / id)", median(oursNodes), median(directNodes));

    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return 0;
}
