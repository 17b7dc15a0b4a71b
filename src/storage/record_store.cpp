// Choosing the engine, and transactions across the files of a database.
#include "storage/record_store.h"

#include "control/errors.h"
#include "platform/settings.h"
#include "storage/postgres_connection.h"
#include "storage/postgres_engine.h"
#include "storage/sqlite_engine.h"

namespace vandara::rt {

std::string databaseSetting() { return platform::setting("VANDARA_DATABASE"); }

std::unique_ptr<RecordFileEngine> makeEngine(const RecordLayout& layout, const std::string& database) {
    return database.empty() ? makeSqliteEngine(layout) : makePostgresEngine(layout, database);
}

// It is the connection's shared transaction: the files' batches inside it join it.
DatabaseTransaction::DatabaseTransaction(const std::string& database) {
    connection_ = pg::Connection::shared(database, begun_);
    if (!begun_.ok()) return;
    if (connection_->sharedOpen() || connection_->inTransaction()) {
        begun_ = Status::of(err::kFileLocked);  // inside another transaction it could not be all or nothing
        return;
    }
    begun_ = connection_->beginShared();
    transaction_ = connection_->sharedTransaction();
    open_ = begun_.ok();
}

DatabaseTransaction::~DatabaseTransaction() {
    if (open_) connection_->endShared(transaction_, false);
}

Status DatabaseTransaction::commit() {
    if (!open_) return begun_.ok() ? Status::of(err::kFileNotOpen) : begun_;
    open_ = false;
    return connection_->endShared(transaction_, true);
}

}  // namespace vandara::rt
