// The plain SQLite side of the comparisons opens its files as the record files open theirs (no
// mutex, the same busy handler, synchronous FULL, temporary data in memory), so that a ratio
// compares the work each side does, not their settings.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/sqlite_engine.h"

namespace vandara::bench {

inline sqlite3* openPlain(const std::filesystem::path& path, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    if (opened) sqlite3_busy_handler(db, rt::sqliteBusyHandler, nullptr);
    if (!opened ||
        sqlite3_exec(db, "PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        std::fprintf(stderr, "benchmark: %s: %s\n", path.c_str(), sqlite3_errmsg(db));
        std::exit(1);
    }
    return db;
}

}  // namespace vandara::bench
