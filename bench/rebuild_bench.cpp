// The key rebuild of ITEMS.DAT on 10,000,000 items, beside a plain CREATE INDEX of the same five
// indexes on a copy of the same records with their key columns filled, in one transaction. Two
// rebuilds: the first start of this version on the file of the version before, which lacks the
// key of the unannounced items; and a file whose key columns are all empty (records written by
// another tool), where every column is computed and every index made.
//
//   rebuild_bench [ITEMS]   (default 10000000)
#include <sqlite3.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "data/install.h"
#include "data/records.h"
#include "plain_sqlite.h"
#include "rounds.h"
#include "control/errors.h"
#include "storage/record_file.h"
#include "storage/sqlite_schema.h"
#include "storage/sqlite_statement.h"

using namespace vandara;
namespace fs = std::filesystem;

namespace {

constexpr int kNewItems = 1000;  // items no bulletin has listed yet
constexpr int kRounds = 3;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "rebuild_bench: %s\n", what.c_str());
    std::exit(1);
}

void run(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die(sql + ": " + sqlite3_errmsg(db));
}

// ITEMS.DAT's records as another tool writes them: their numbers and bytes, no key columns.
void fill(const fs::path& path, int64_t count) {
    sqlite3* db = bench::openPlain(path);
    run(db, "PRAGMA synchronous = OFF; BEGIN");
    {
        rt::SqliteStatement insert(db, "INSERT INTO records(id, data) VALUES (?1, ?2)");
        std::mt19937 random(11);
        for (int64_t i = 1; i <= count; ++i) {
            ItemRecord item{};
            item.ilID = static_cast<int32_t>(i);
            item.s40UserName = "Caller " + std::to_string(random() % 500);
            item.ilEventDate = 69765 + static_cast<int32_t>(random() % 36500);
            item.ilEventTime = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
            item.ilRemoveAfter = item.ilEventDate;
            item.ilDateAdded = 69765;
            item.s70Desc = "Item " + std::to_string(i);
            item.s1Announced = i > count - kNewItems ? "" : "Y";
            insert.bind(1, i);
            insert.bindBlob(2, {reinterpret_cast<const unsigned char*>(&item), sizeof item});
            if (insert.step() != SQLITE_DONE) die(std::string("insert: ") + sqlite3_errmsg(db));
            insert.reset();
        }
    }
    run(db, "UPDATE meta SET value = 'keys of another tool' WHERE name = 'keys'; COMMIT");
    if (sqlite3_close(db) != SQLITE_OK) die("close");
}

void copyFile(const fs::path& from, const fs::path& to) {
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(to.string() + suffix);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

double ourRebuild(const fs::path& input, const fs::path& work) {
    copyFile(input, work);
    ItemRecord buffer{};
    rt::RecordFile file(itemsLayout, work.string(), &buffer);
    file.open();
    if (rt::errorCode() != rt::err::kKeyFileMustBeRebuilt) die("the file asks for no rebuild: " + rt::errorText());
    file.close();
    const double seconds = bench::secondsOf([&] { file.build(); });
    if (rt::errorCode() != 0) die("rebuild: " + rt::errorText());
    file.open();
    if (rt::errorCode() != 0) die("after the rebuild: " + rt::errorText());
    file.close();
    return seconds;
}

double plainCreateIndex(const fs::path& input, const fs::path& work) {
    copyFile(input, work);
    sqlite3* db = bench::openPlain(work);
    run(db, "PRAGMA temp_store = DEFAULT");  // as the rebuild's connection: a sort of many records goes to a file
    const double seconds = bench::secondsOf([&] {
        run(db, "BEGIN IMMEDIATE");
        for (const rt::KeyDefinition* key : itemsLayout.keys) run(db, rt::indexSql(*key));
        run(db, "COMMIT");
    });
    sqlite3_close(db);
    return seconds;
}

int64_t megabytes(const fs::path& path) { return static_cast<int64_t>(fs::file_size(path) >> 20); }

}  // namespace

int main(int argc, char** argv) {
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    if (itemsLayout.keys.back() != &ITM_UnannouncedKey) die("the unannounced items' key is no longer the last");
    const fs::path dir = fs::temp_directory_path() / ("rebuild-bench-" + std::to_string(getpid()));
    if (auto failure = installDataFiles(dir)) die(*failure);
    const fs::path empty = dir / "ITEMS.DAT", older = dir / "older.DAT", plain = dir / "plain.DAT",
                   work = dir / "work.DAT";

    // The files: records without key columns; the same with every key computed, which becomes the
    // older version's file (without the newest key) and the plain side's (without the indexes).
    fill(empty, count);
    copyFile(empty, older);
    {
        ItemRecord buffer{};
        rt::RecordFile file(itemsLayout, older.string(), &buffer);
        file.build();
        if (rt::errorCode() != 0) die("build: " + rt::errorText());
    }
    copyFile(older, plain);
    {
        const rt::RecordLayout before{itemsLayout.kind, itemsLayout.size, itemsLayout.keys.first(itemsLayout.keys.size() - 1)};
        sqlite3* db = bench::openPlain(older);
        run(db, "PRAGMA temp_store = DEFAULT; DROP INDEX " + rt::indexName(ITM_UnannouncedKey) +
                    "; ALTER TABLE records DROP COLUMN UnannouncedKey_2; ALTER TABLE records DROP COLUMN UnannouncedKey_1");
        {
            rt::SqliteStatement signature(db, "UPDATE meta SET value = ?1 WHERE name = 'keys'");
            if (signature.run(rt::layoutSignature(before)) != SQLITE_DONE) die("signature");
        }
        run(db, "VACUUM");
        if (sqlite3_close(db) != SQLITE_OK) die("close");
        db = bench::openPlain(plain);
        run(db, "PRAGMA temp_store = DEFAULT");
        for (const rt::KeyDefinition* key : itemsLayout.keys) run(db, "DROP INDEX " + rt::indexName(*key));
        run(db, "VACUUM");
        if (sqlite3_close(db) != SQLITE_OK) die("close");
    }
    std::printf("%" PRId64 " items, %d of them new; ITEMS.DAT of the version before %" PRId64 " MB, without key columns %" PRId64
                " MB, the plain side's without indexes %" PRId64 " MB\n\n",
                count, kNewItems, megabytes(older), megabytes(empty), megabytes(plain));

    bench::tableHeader("seconds", "plain CREATE INDEX");
    bench::tableRow("first start on the version before's file",
                    bench::compare(
                        kRounds, [&] { return ourRebuild(older, work); }, [&] { return plainCreateIndex(plain, work); }));
    bench::tableRow("every key column empty",
                    bench::compare(
                        kRounds, [&] { return ourRebuild(empty, work); }, [&] { return plainCreateIndex(plain, work); }));
    std::printf("\nplain CREATE INDEX: the five indexes of ITEMS.DAT made in one transaction on a copy whose key "
                "columns are filled.\n");
    fs::remove_all(dir);
    return 0;
}
