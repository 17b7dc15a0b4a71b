// Writes the record-file fuzzer's seeds: a small sound file of each kind, and items files damaged
// as a sysop's tools or a bad disk might leave them. Built and run by hand after the file format
// changes (see the README).
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "control/errors.h"
#include "data/records.h"
#include "storage/record_file.h"

using namespace vandara;

namespace {

// Small pages and no journal left beside it, so a seed is a few kilobytes in one file.
bool compact(const std::string& path, const char* damage) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const std::string sql = std::string("PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM; ") + damage;
    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

template <class Record>
bool make(const std::string& path, const rt::RecordLayout& layout, Record& buffer, int count,
          const std::function<void(Record&, int)>& fill, const char* damage = "") {
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
    rt::createRecordFile(layout, path);
    rt::RecordFile file(layout, path, &buffer);
    file.open();
    for (int i = 1; i <= count && rt::errorCode() == 0; ++i) {
        buffer = Record{};
        fill(buffer, i);
        file.add();
    }
    file.close();
    const bool ok = rt::errorCode() == 0 && compact(path, damage);
    if (!ok) std::fprintf(stderr, "record_file_seeds: %s: %s\n", path.c_str(), rt::errorText().c_str());
    return ok;
}

void fillItem(ItemRecord& r, int i) {
    r.ilID = i;
    r.s40UserName = i == 2 ? "jane doe:town" : "JOHN SMITH:SPRINGFIELD";
    r.ilEventDate = 82000 + i % 2;
    r.ilEventTime = i == 3 ? 0 : 6480001;
    r.ilRemoveAfter = 82001;
    r.ilDateAdded = 81990;
    r.s70Desc = "Item " + std::to_string(i);
    r.s1Announced = i == 1 ? "Y" : " ";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_file_seeds DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= make<ControlRecord>(dir + "/control", controlLayout, CTL, 1, [](ControlRecord& r, int) {
        for (int i = 0; i < 32; ++i) r.s32AnsiColors[i] = static_cast<uint8_t>(i);
        r.ilNextItemID = 3;
    });
    ok &= make<UserRecord>(dir + "/users", usersLayout, USR, 2, [](UserRecord& r, int i) {
        r.s40UserName = i == 1 ? "JOHN SMITH:SPRINGFIELD" : "Vandara_Sysop";
        r.isColor = 1;
        r.isScreenLines = 24;
    });
    ok &= make<ItemRecord>(dir + "/items", itemsLayout, ITM, 3, fillItem);
    ok &= make<MemoRecord>(dir + "/memo", memoLayout, MMO, 2, [](MemoRecord& r, int i) {
        r.ilID = i;
        setText(r.s70Line, "a line of text");
    });
    ok &= make<CalRecord>(dir + "/cal", calLayout, CAL, 3, [](CalRecord& r, int i) {
        r.ilDate = 82000 + i;
        r.isDayCount = static_cast<int16_t>(i);
    });
    const struct {
        const char* name;
        const char* damage;
    } damaged[] = {
        {"items-short-record", "UPDATE records SET data = x'0102' WHERE id = 2"},
        {"items-text-record", "UPDATE records SET data = 'text' WHERE id = 1"},
        {"items-record-numbered-0", "UPDATE records SET id = 0 WHERE id = 2"},
        {"items-key-column-text", "UPDATE records SET DateTimeKey_1 = 'x' WHERE id = 3"},
        {"items-index-dropped", "DROP INDEX key_IDKey"},
        {"items-holds-dropped", "DROP TABLE holds"},
        {"items-other-keys", "UPDATE meta SET value = 'other' WHERE name = 'keys'"},
        {"items-meta-null", "CREATE TABLE m2(name, value); INSERT INTO m2 SELECT * FROM meta; "
                            "INSERT INTO m2 VALUES (NULL, NULL); DROP TABLE meta; ALTER TABLE m2 RENAME TO meta"},
    };
    for (const auto& d : damaged) ok &= make<ItemRecord>(dir + "/" + d.name, itemsLayout, ITM, 3, fillItem, d.damage);
    return ok ? 0 : 1;
}
