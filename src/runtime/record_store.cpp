// Choosing the engine, and transactions across the files of a database.
#include "runtime/record_store.h"

#include "platform/settings.h"
#include "runtime/errors.h"
#include "runtime/postgres_connection.h"

namespace vandara::rt {

std::string databaseSetting() { return platform::setting("VANDARA_DATABASE"); }

std::unique_ptr<RecordFileEngine> makeEngine(const RecordLayout& layout, const std::string& database) {
    return database.empty() ? makeSqliteEngine(layout) : makePostgresEngine(layout, database);
}

// It counts as a batch of the connection: files' batches inside it end without committing.
DatabaseTransaction::DatabaseTransaction(const std::string& database) {
    connection_ = pg::Connection::shared(database, begun_);
    if (!begun_.ok()) return;
    if (connection_->batches == 0 && !connection_->inTransaction()) begun_ = connection_->beginShared();
    if (!begun_.ok()) return;
    ++connection_->batches;
    open_ = true;
}

DatabaseTransaction::~DatabaseTransaction() {
    if (!open_) return;
    if (--connection_->batches == 0) connection_->rollbackShared();
}

Status DatabaseTransaction::commit() {
    if (!open_) return begun_.ok() ? Status::of(err::kFileNotOpen) : begun_;
    open_ = false;
    if (--connection_->batches > 0) return {};
    return connection_->commitShared();
}

}  // namespace vandara::rt
