// Where the record files live: SQLite files in the working directory (the default), or tables of
// a PostgreSQL database that the setting VANDARA_DATABASE names, for nodes on several machines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/record_file_engine.h"

namespace vandara::rt {

namespace pg {
class Connection;
}

// VANDARA_DATABASE: a libpq connection string or URI; empty when the files are SQLite files.
std::string databaseSetting();

// The engine for a file in `database` (empty: an SQLite file).
std::unique_ptr<RecordFileEngine> makeEngine(const RecordLayout& layout, const std::string& database);

// Everything the record files of this process write to the database from here to commit() is
// one transaction: it all counts, or (after a failure, or when the process ends before) none.
class DatabaseTransaction {
public:
    explicit DatabaseTransaction(const std::string& database);
    ~DatabaseTransaction();  // rolls back unless committed
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

    const Status& begun() const { return begun_; }
    Status commit();

private:
    std::shared_ptr<pg::Connection> connection_;
    Status begun_;
    uint64_t transaction_ = 0;
    bool open_ = false;
};

}  // namespace vandara::rt
