// The record-file engine over PostgreSQL, for boards whose nodes run on several machines.
#pragma once

#include <memory>
#include <string>

#include "storage/record_file_engine.h"

namespace vandara::rt {

// On a PostgreSQL database; `database` is a libpq connection string or URI. A file's path names
// its table by its base name ("ITEMS.DAT" is the table items).
std::unique_ptr<RecordFileEngine> makePostgresEngine(const RecordLayout& layout, std::string database);

}  // namespace vandara::rt
