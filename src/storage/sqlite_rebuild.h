// The key rebuild of an SQLite record file: every key column computed again from the records'
// bytes, and the key indexes made to match the layout, in one transaction.
#pragma once

#include <sqlite3.h>

#include "storage/record_file_engine.h"
#include "storage/record_file_layout.h"

namespace vandara::rt {

// Brings the file's records table to the layout's keys and stores the layout's signature; a
// failure leaves the file as it was. How far it has come goes to rebuildProgress; a request to
// end the program stops it with 32 (record_file.h then ends the program).
Status rebuildSqliteKeys(sqlite3* db, const RecordLayout& layout);

}  // namespace vandara::rt
