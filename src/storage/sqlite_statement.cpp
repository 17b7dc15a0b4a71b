// SQLite statements, transactions and how their results become record-file errors.
#include "storage/sqlite_statement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <utility>

#include "control/errors.h"
#include "values/strings.h"

namespace vandara::rt {

namespace {
// A write that failed for want of room: the file system is full, or the file may grow no more
// (a quota, a file-size limit; SIGXFSZ is ignored so such a write fails instead of killing us).
// The system's reason is kept by the file whose write failed: the database, or its WAL journal.
bool noRoomLeft(sqlite3* db) {
    if (!db) return false;
    const auto isNoRoom = [](int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; };
    if (isNoRoom(sqlite3_system_errno(db))) return true;
    int error = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK && isNoRoom(error)) return true;
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
        !journal->pMethods)
        return false;
    error = 0;
    return journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK && isNoRoom(error);
}

// SQLite also says "full" when a damaged header gives page numbers past its limit. A short write
// leaves no reason behind, so a file that checks sound counts as the disk's fault.
bool damagedNotFull(sqlite3* db) {
    if (!db || noRoomLeft(db)) return false;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) return false;
    const int stepped = sqlite3_step(check);
    const auto* answer = stepped == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
    const bool damaged = (stepped & 0xff) == SQLITE_CORRUPT || (stepped & 0xff) == SQLITE_NOTADB ||
                         (answer && std::string_view(reinterpret_cast<const char*>(answer)) != "ok");
    sqlite3_finalize(check);
    return damaged;
}
}  // namespace

Status sqliteStatus(int result, sqlite3* db) {
    switch (result & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return {};
        case SQLITE_CONSTRAINT:
            if (result == SQLITE_CONSTRAINT_UNIQUE || result == SQLITE_CONSTRAINT_PRIMARYKEY)
                return Status::of(err::kDuplicateKey);
            break;
        case SQLITE_FULL: return Status::of(damagedNotFull(db) ? err::kFileDamaged : err::kDiskFull);
        case SQLITE_IOERR:
            if (result == SQLITE_IOERR_NOMEM) return Status::of(err::kOutOfMemory);
            return Status::of(noRoomLeft(db) ? err::kDiskFull : err::kIoError);
        case SQLITE_NOMEM: return Status::of(err::kOutOfMemory);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT: return Status::of(err::kFileDamaged);
        case SQLITE_READONLY: return Status::of(err::kFileReadOnly);
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Status::of(err::kFileLocked);
        case SQLITE_PERM:
        case SQLITE_AUTH: return Status::of(err::kAccessDenied);
        case SQLITE_CANTOPEN: {
            const int code = systemErrorCode(db ? sqlite3_system_errno(db) : 0);
            if (code != err::kIoError) return Status::of(code);
            return Status::of(noRoomLeft(db) ? err::kDiskFull : err::kIoError);
        }
        default: break;
    }
    return {err::kIoError, upper("DATA FILE ERROR: " + std::string(sqlite3_errstr(result)))};
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    prepareResult_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &statement_, nullptr);
    if (prepareResult_ != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), prepareResult_(other.prepareResult_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        prepareResult_ = other.prepareResult_;
    }
    return *this;
}

void SqliteStatement::bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void SqliteStatement::bindText(int index, std::string_view text) {
    // An empty view may have no data, which SQLite would bind as NULL rather than as "".
    sqlite3_bind_text(statement_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, std::span<const unsigned char> bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const KeyComponent& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) {
        bind(index, *number);
    } else {
        const auto& bytes = std::get<std::string>(value);
        bindBlob(index, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    }
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

int SqliteStatement::step() { return sqlite3_step(statement_); }

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int64_t SqliteStatement::columnInt(int column) const { return sqlite3_column_int64(statement_, column); }

std::span<const unsigned char> SqliteStatement::columnBlob(int column) const {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
    return {bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

std::string SqliteStatement::columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

bool SqliteStatement::columnIsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int SqliteStatement::columnType(int column) const { return sqlite3_column_type(statement_, column); }

int sqliteOpen(const std::string& path, int flags, SqliteConnection& connection) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    connection.reset(db);
    if (result == SQLITE_OK) sqlite3_extended_result_codes(db, 1);
    return result;
}

int sqliteExecute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

SqliteTransaction::SqliteTransaction(sqlite3* db)
    : db_(db),
      nested_(sqlite3_get_autocommit(db) == 0),
      beginResult_(sqliteExecute(db, nested_ ? "SAVEPOINT step" : "BEGIN IMMEDIATE")),
      open_(beginResult_ == SQLITE_OK) {}

SqliteTransaction::~SqliteTransaction() {
    // SQLite may have rolled back already (after an I/O error); then there is nothing to undo.
    if (!open_ || sqlite3_get_autocommit(db_)) return;
    sqliteExecute(db_, nested_ ? "ROLLBACK TO step; RELEASE step" : "ROLLBACK");
}

int SqliteTransaction::commit() {
    const int result = sqliteExecute(db_, nested_ ? "RELEASE step" : "COMMIT");
    // A failed commit leaves the transaction open: the destructor rolls it back.
    if (result == SQLITE_OK) open_ = false;
    return result;
}

}  // namespace vandara::rt
