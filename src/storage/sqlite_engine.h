// The record-file engine over SQLite, the default: each data file one database.
#pragma once

#include <memory>

#include "storage/record_file_engine.h"

namespace vandara::rt {

std::unique_ptr<RecordFileEngine> makeSqliteEngine(const RecordLayout& layout);

// The busy handler of every record file's connection (sqlite3_busy_handler): short, jittered
// sleeps, then a storage wait that names the file by `label` (a std::string*, or null), until the
// lock is free, the wait is given up or the program is asked to end.
int sqliteBusyHandler(void* label, int attempt);

}  // namespace vandara::rt
