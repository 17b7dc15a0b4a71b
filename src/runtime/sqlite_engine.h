// The record-file engine over SQLite, the default: each data file one database.
#pragma once

#include <memory>

#include "runtime/record_file_engine.h"

namespace vandara::rt {

std::unique_ptr<RecordFileEngine> makeSqliteEngine(const RecordLayout& layout);

// The busy handler of every record file's connection (sqlite3_busy_handler): short, jittered
// sleeps until the lock wait is over or the program is asked to end.
int sqliteBusyHandler(void* unused, int attempt);

}  // namespace vandara::rt
