// Small owners of SQLite handles: a connection, a prepared statement with bound values, and an
// immediate transaction that rolls back unless committed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "storage/record_file_engine.h"
#include "storage/record_file_keys.h"

namespace vandara::rt {

// A connection that closes itself. With close_v2 a statement still open keeps it only until the
// statement is finalized, where a plain close would fail and keep the file descriptor.
struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteClose>;

// sqlite3_open_v2 with extended result codes: the result. The connection is set even when the
// open fails, for the failure's message.
int sqliteOpen(const std::string& path, int flags, SqliteConnection& connection);

// The error code and text of a SQLite result, as the record files report it.
Status sqliteStatus(int result, sqlite3* db);

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);  // check prepareResult()
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;

    int prepareResult() const { return prepareResult_; }
    explicit operator bool() const { return statement_ != nullptr; }

    // Parameters count from 1.
    void bind(int index, int64_t value);
    void bindText(int index, std::string_view text);
    void bindBlob(int index, std::span<const unsigned char> bytes);
    void bind(int index, const KeyComponent& value);
    void bindNull(int index);

    int step();  // SQLITE_ROW, SQLITE_DONE or an error
    // Binds the values in order (numbers, texts, blobs), runs a statement that gives no rows and
    // makes it ready again: SQLITE_DONE or an error.
    template <typename... Values>
    int run(const Values&... values) {
        int index = 0;
        (bindNext(++index, values), ...);
        const int result = step();
        reset();
        return result;
    }
    void reset();  // ready to run again, bindings cleared

    int64_t columnInt(int column) const;
    std::span<const unsigned char> columnBlob(int column) const;
    std::string columnText(int column) const;
    bool columnIsNull(int column) const;
    int columnType(int column) const;  // SQLITE_INTEGER, SQLITE_BLOB, SQLITE_NULL ...

private:
    template <typename Value>
    void bindNext(int index, const Value& value) {
        if constexpr (std::is_integral_v<Value>)
            bind(index, static_cast<int64_t>(value));
        else if constexpr (std::is_convertible_v<const Value&, std::string_view>)
            bindText(index, value);
        else
            bindBlob(index, value);
    }

    sqlite3_stmt* statement_ = nullptr;
    int prepareResult_ = SQLITE_OK;
};

// Runs SQL without results (several statements allowed).
int sqliteExecute(sqlite3* db, const char* sql);

// Inside a transaction that is already open (a batch of writes) it is a savepoint of it instead.
class SqliteTransaction {
public:
    explicit SqliteTransaction(sqlite3* db);  // BEGIN IMMEDIATE; check beginResult()
    ~SqliteTransaction();                     // ROLLBACK unless committed
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    int beginResult() const { return beginResult_; }
    int commit();

private:
    sqlite3* db_;
    bool nested_;
    int beginResult_;
    bool open_;
};

}  // namespace vandara::rt
