// The record-file engine over SQLite, the default: each data file one database.
#pragma once

#include <memory>

#include "storage/record_file_engine.h"

namespace vandara::rt {

std::unique_ptr<RecordFileEngine> makeSqliteEngine(const RecordLayout& layout);

}  // namespace vandara::rt
