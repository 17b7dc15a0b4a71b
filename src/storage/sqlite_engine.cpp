// The SQLite engine: one database per data file. A record is kept as its packed bytes with its
// record number as row id; each key is a set of columns derived from those bytes, with an index.
// Holds are rows of a table in the same file, changed only inside immediate transactions, aged
// by the machine's boot-time clock.
#include "storage/sqlite_engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "control/errors.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "storage/read_ahead.h"
#include "storage/record_file.h"
#include "storage/record_file_columns.h"
#include "storage/sqlite_rebuild.h"
#include "storage/sqlite_schema.h"
#include "storage/sqlite_statement.h"
#include "storage/storage_wait.h"

namespace vandara::rt {

namespace {

constexpr int32_t kApplicationId = 0x56444131;  // marks our files among SQLite databases

std::string fileLabel(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Seek statements per key and record-number order: Everything, At inclusive, At exclusive, and
// At a value from its first record on, each way.
constexpr size_t kSeekKinds = 8;

// A bound before every record of its value (after every one, backward): all that lies beyond it
// is one range of the key, read by a single range query.
bool fromWholeValue(const Bound& bound, Direction direction) {
    return bound.kind == Bound::Kind::At && bound.inclusive &&
           bound.pointer == (direction == Direction::Forward ? INT64_MIN : INT64_MAX);
}

// The parameters of a seek: the bound's key value and record number, then how many records to read.
int limitParameter(const KeyDefinition* key, const Bound& bound) {
    if (bound.kind != Bound::Kind::At) return 1;
    return (key ? static_cast<int>(key->parts.size()) : 0) + 2;
}

}  // namespace

// Short, jittered sleeps: writers here hold the lock for well under a millisecond, so the
// default back-off (up to 100 ms a try) would leave the file idle while nodes sleep. A lock kept
// longer (another program inside a write, a stalled node) makes it a storage wait, which the
// session answers: the caller is served meanwhile, a box names the file and Esc gives up.
int sqliteBusyHandler(void* label, int attempt) {
    thread_local std::chrono::steady_clock::time_point started;
    thread_local std::minstd_rand jitter(static_cast<unsigned>(getpid()));
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) started = now;
    if (now - started >= kQuietWait)
        return waitForStorage(
            {WaitCause::FileInUse, label ? *static_cast<const std::string*>(label) : std::string(), started}, -1, 0,
            10);
    // A request to end the program does not wait for another station's lock.
    if (platform::terminationRequested()) return 0;
    const int ceiling = std::min(100 + 100 * attempt, 2000);
    std::this_thread::sleep_for(std::chrono::microseconds(50 + jitter() % ceiling));
    return 1;
}

namespace {

// The times of the holds are the boot-time clock's, which all processes of the machine share and
// no clock setting or step moves. The boot they count from is named in the file's meta table: a
// hold of another boot, or one taken "later" than now (by another clock: a door of an earlier
// version), belonged to a station that is gone.
bool liveAge(int64_t taken, int64_t now, int64_t holdTimeMs) { return taken <= now && now - taken < holdTimeMs; }
// A condition of a statement whose parameter 2 is this boot's identity.
constexpr const char* kThisBoot = "EXISTS (SELECT 1 FROM meta WHERE name = 'holds_boot' AND value = ?2)";

// A hold is not worth a disk flush: while one is taken or given up, commits skip the sync, and
// the next durable commit of the file (the rewrite that ends the hold, or any other) takes it to
// the disk with its own. A hold lost to a crash belonged to a station that is gone. Inside a batch
// nothing changes: the batch's commit is durable.
class UnflushedCommits {
public:
    explicit UnflushedCommits(sqlite3* db) : db_(sqlite3_get_autocommit(db) ? db : nullptr) {
        if (db_) sqliteExecute(db_, "PRAGMA synchronous = NORMAL");
    }
    ~UnflushedCommits() {
        if (db_) sqliteExecute(db_, "PRAGMA synchronous = FULL");
    }
    UnflushedCommits(const UnflushedCommits&) = delete;
    UnflushedCommits& operator=(const UnflushedCommits&) = delete;

private:
    sqlite3* db_;
};

class SqliteEngine final : public RecordFileEngine {
public:
    explicit SqliteEngine(const RecordLayout& layout)
        : layout_(layout),
          scratch_(layout.size),
          seeks_((layout.keys.size() + 1) * kSeekKinds),
          finds_(layout.keys.size()),
          readAhead_(layout.size) {
        requirePlainIdentifiers(layout);
    }
    ~SqliteEngine() override { disconnect(); }

    Status create(const std::string& path) override;
    Status open(const std::string& path) override;
    void close(std::string_view station) override;
    bool isOpen() const override { return db_ != nullptr; }
    Status rebuildKeys(const std::string& path) override;
    Status read(int64_t pointer, std::span<unsigned char> out, const Asker* holder) override;
    Status seek(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                int64_t& pointer, const Asker* holder) override;
    Status find(const KeyDefinition& key, const KeyValue& value, std::span<unsigned char> out, int64_t& pointer,
                const Asker* holder) override;
    Status walk(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                int64_t& pointer) override;
    Status scanKey(const KeyDefinition& key, std::span<unsigned char> scratch,
                   const std::function<void(const KeyValue&)>& visit) override;
    void forgetReadAhead() override { readAhead_.restart(); }
    void expectWalk(size_t records) override { readAhead_.expect(records); }
    Status insert(std::span<const unsigned char> record, int64_t& pointer) override;
    Status update(int64_t pointer, std::span<const unsigned char> record, const Asker& asker) override;
    Status erase(int64_t pointer, const Asker& asker) override;
    Status eraseAll(const Asker& asker) override;
    Status release(std::string_view station) override;
    Status metaEntries(std::string_view prefix, std::vector<MetaEntry>& entries) override;
    Status setMeta(std::string_view name, std::string_view value) override;
    Status eraseMeta(std::string_view name) override;
    Status beginBatch(bool answersLater) override;
    Status endBatch() override;
    Status cancelBatch() override;
    Status heldByOthers(const Asker& asker, bool& held) override;
    Status note(std::string_view name, std::string& value) override;
    Status keepNote(std::string_view name, const std::string& value) override;
    Status lastRecordNumber(int64_t& number) override;
    Status beginRestore() override;
    Status restore(int64_t pointer, std::span<const unsigned char> record) override;
    Status endRestore(int64_t lastRecordNumber) override;

private:
    Status connect(const std::string& path, SqliteConnection& connection) const;
    Status checkKeys(sqlite3* db) const;
    Status usable() const;
    Status fail(int result) const { return lastFailure_ = sqliteStatus(result, db_.get()); }
    Status batchLost() const;
    SqliteStatement& statement(SqliteStatement& slot, const std::string& sql);
    SqliteStatement& seekStatement(const KeyDefinition* key, Direction direction, const Bound& bound);
    SqliteStatement& boundSeek(const KeyDefinition* key, Direction direction, const Bound& bound, size_t limit);
    Status readRun(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                   int64_t& pointer);
    int bindKeyColumns(SqliteStatement& statement, int first, std::span<const unsigned char> record) const;
    bool soundRecord(int64_t pointer, std::span<const unsigned char> stored) const;
    Status copyRecord(int64_t pointer, std::span<const unsigned char> stored, std::span<unsigned char> out) const;
    Status heldByOther(int64_t pointer, const Asker& asker, bool& held, bool* holdRow = nullptr);
    Status liveHoldOfOthers(const Asker& asker, bool& held);
    Status adoptBoot();
    Status mayWrite(int64_t pointer, const Asker& asker, bool& holdRow);
    Status takeHold(int64_t pointer, const Asker& asker);
    Status readIntoScratch(int64_t pointer);
    Status firstRowIntoScratch(SqliteStatement& query, int64_t& pointer, int noneCode);
    Status findAndHold(const Asker* holder, int64_t& pointer, const std::function<Status(int64_t&)>& find);
    Status changeRecord(int64_t pointer, const Asker& asker, const std::function<int()>& change);
    void disconnect();

    const RecordLayout& layout_;
    std::string label_;  // the file as a wait names it: "ITEMS.DAT"
    SqliteConnection db_;
    bool needsRebuild_ = false;
    int64_t heldPointer_ = 0;  // our hold in this file, as far as we know
    bool batchOpen_ = false;
    int64_t heldBeforeBatch_ = 0;  // what a batch that keeps nothing gives back
    mutable Status lastFailure_;
    std::vector<unsigned char> scratch_;
    std::vector<SqliteStatement> seeks_;
    std::vector<SqliteStatement> finds_;  // per key: its first record of a value
    ReadAhead readAhead_;
    SqliteStatement restore_;
    SqliteStatement read_, insert_, update_, erase_, holdOf_, holdTake_, holdDropOthers_, holdDropRecord_,
        holdDropMine_, liveHoldOfOthers_, holdsOfOtherBoots_, holdsBoot_, holderOf_, metaRead_, metaSet_, metaErase_;
};

void removeDatabaseFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

Status SqliteEngine::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Status::of(systemErrorCode(errno));
    ::close(fd);

    SqliteConnection connection;
    int result = sqliteOpen(path, SQLITE_OPEN_READWRITE, connection);
    sqlite3* const db = connection.get();
    Status status;
    if (result == SQLITE_OK) {
        const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                    "; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL";
        result = sqliteExecute(db, pragmas.c_str());
    }
    if (result == SQLITE_OK) {
        SqliteTransaction transaction(db);
        result = transaction.beginResult();
        std::vector<std::string> schema{"CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
                                        recordsTableSql(layout_, "records"),
                                        "CREATE TABLE holds(record INTEGER PRIMARY KEY, station TEXT NOT NULL, "
                                        "taken INTEGER NOT NULL)"};
        for (const KeyDefinition* key : layout_.keys) schema.push_back(indexSql(*key));
        for (const std::string& sql : schema) {
            if (result == SQLITE_OK) result = sqliteExecute(db, sql.c_str());
        }
        const std::pair<const char*, std::string> meta[] = {{"kind", std::string(layout_.kind)},
                                                            {"record_size", std::to_string(layout_.size)},
                                                            {"keys", layoutSignature(layout_)}};
        for (const auto& [name, value] : meta) {
            if (result != SQLITE_OK) break;
            SqliteStatement insert(db, "INSERT INTO meta(name, value) VALUES (?1, ?2)");
            result = insert.prepareResult();
            if (result != SQLITE_OK) break;
            result = insert.run(name, value);
            if (result == SQLITE_DONE) result = SQLITE_OK;
        }
        if (result == SQLITE_OK) result = transaction.commit();
    }
    if (result != SQLITE_OK) status = sqliteStatus(result, db);
    connection.reset();
    if (!status.ok()) removeDatabaseFiles(path);
    return status;
}

Status SqliteEngine::connect(const std::string& path, SqliteConnection& connection) const {
    connection.reset();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Status::of(systemErrorCode(errno));
    if (!S_ISREG(info.st_mode)) return Status::of(err::kNotOurFile);

    // Never SQLITE_OPEN_CREATE: a file that vanished since the stat stays missing. A record file
    // is used by one thread at a time, so its connection needs no mutex of its own.
    SqliteConnection opened;  // closed again on every failure below
    int result = sqliteOpen(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, opened);
    sqlite3* const db = opened.get();
    if (result != SQLITE_OK) return sqliteStatus(result, db);
    sqlite3_busy_handler(db, sqliteBusyHandler, const_cast<std::string*>(&label_));

    {
        SqliteStatement id(db, "PRAGMA application_id");
        result = id.prepareResult();
        if (result == SQLITE_OK) result = id.step();
        if ((result & 0xff) == SQLITE_NOTADB) return Status::of(err::kNotOurFile);
        if (result != SQLITE_ROW) return sqliteStatus(result, db);
        if (id.columnInt(0) != kApplicationId) return Status::of(err::kNotOurFile);
    }
    std::map<std::string, std::string> meta;
    {
        SqliteStatement select(db, "SELECT name, value FROM meta");
        if (!select) return Status::of(err::kFileDamaged);
        while ((result = select.step()) == SQLITE_ROW) meta[select.columnText(0)] = select.columnText(1);
        if (result != SQLITE_DONE) return sqliteStatus(result, db);
    }
    if (meta["kind"] != layout_.kind || meta["record_size"] != std::to_string(layout_.size))
        return {err::kNotOurFile, "NOT A VANDARA " + std::string(layout_.kind) + " FILE"};

    // What a savepoint keeps to undo its writes stays in memory: a few pages, which SQLite would
    // otherwise move to a temporary file once one savepoint outgrew 64 KiB, and then write there
    // for every savepoint until the transaction ends.
    result = sqliteExecute(db, "PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY");
    if (result != SQLITE_OK) return sqliteStatus(result, db);
    {
        SqliteStatement mode(db, "PRAGMA journal_mode");
        if (mode && mode.step() == SQLITE_ROW && mode.columnText(0) != "wal" && !sqlite3_db_readonly(db, "main"))
            sqliteExecute(db, "PRAGMA journal_mode = WAL");
    }
    connection = std::move(opened);
    return {};
}

Status SqliteEngine::checkKeys(sqlite3* db) const {
    std::vector<std::string> columns;
    {
        SqliteStatement info(db, "SELECT name FROM pragma_table_info('records')");
        if (!info) return sqliteStatus(info.prepareResult(), db);
        int result;
        while ((result = info.step()) == SQLITE_ROW) columns.push_back(info.columnText(0));
        if (result != SQLITE_DONE) return sqliteStatus(result, db);
    }
    if (columns.size() < 2 || columns[0] != "id" || columns[1] != "data") return Status::of(err::kFileDamaged);

    std::set<std::pair<std::string, std::string>> indexes;
    bool holds = false;
    std::string signature;
    {
        SqliteStatement schema(db,
                               "SELECT type, name, sql FROM sqlite_master WHERE (type = 'index' AND tbl_name = "
                               "'records' AND sql IS NOT NULL) OR (type = 'table' AND name = 'holds')");
        SqliteStatement meta(db, "SELECT value FROM meta WHERE name = 'keys'");
        if (!schema || !meta) return Status::of(err::kFileDamaged);
        int result;
        while ((result = schema.step()) == SQLITE_ROW) {
            if (schema.columnText(0) == "table")
                holds = true;
            else
                indexes.emplace(schema.columnText(1), schema.columnText(2));
        }
        if (result != SQLITE_DONE) return sqliteStatus(result, db);
        if (meta.step() == SQLITE_ROW) signature = meta.columnText(0);
    }
    if (!holds) return Status::of(err::kFileDamaged);

    std::set<std::pair<std::string, std::string>> expected;
    for (const KeyDefinition* key : layout_.keys) expected.emplace(indexName(*key), indexSql(*key));
    if (columns != expectedColumns(layout_) || indexes != expected || signature != layoutSignature(layout_))
        return Status::of(err::kKeyFileMustBeRebuilt);
    return {};
}

Status SqliteEngine::open(const std::string& path) {
    disconnect();
    label_ = fileLabel(path);
    SqliteConnection connection;
    Status status = connect(path, connection);
    if (!status.ok()) return status;
    db_ = std::move(connection);
    status = checkKeys(db_.get());
    if (status.code == err::kKeyFileMustBeRebuilt) {
        needsRebuild_ = true;
    } else if (!status.ok()) {
        disconnect();
        return status;
    }
    if (sqlite3_db_readonly(db_.get(), "main") == 1) return Status::of(err::kFileReadOnly);
    return status;
}

void SqliteEngine::disconnect() {
    for (SqliteStatement& statement : seeks_) statement = {};
    for (SqliteStatement& statement : finds_) statement = {};
    for (SqliteStatement* statement : {&read_, &insert_, &update_, &erase_, &holdOf_, &holdTake_, &holdDropOthers_,
                                       &holdDropRecord_, &holdDropMine_, &liveHoldOfOthers_, &holdsOfOtherBoots_,
                                       &holdsBoot_, &holderOf_, &restore_, &metaRead_, &metaSet_, &metaErase_})
        *statement = {};
    readAhead_.close();
    db_.reset();
    needsRebuild_ = false;
    heldPointer_ = 0;
    batchOpen_ = false;
}

void SqliteEngine::close(std::string_view station) {
    if (!db_) return;
    endBatch();
    if (heldPointer_ && !needsRebuild_) release(station);
    disconnect();
}

Status SqliteEngine::rebuildKeys(const std::string& path) {
    disconnect();
    label_ = fileLabel(path);
    SqliteConnection db;
    Status status = connect(path, db);
    if (status.ok() && sqlite3_db_readonly(db.get(), "main") == 1) status = Status::of(err::kFileReadOnly);
    if (status.ok()) status = rebuildSqliteKeys(db.get(), layout_);
    return status;
}

Status SqliteEngine::usable() const {
    if (!db_) return Status::of(err::kFileNotOpen);
    if (needsRebuild_) return Status::of(err::kKeyFileMustBeRebuilt);
    return batchLost();
}

SqliteStatement& SqliteEngine::statement(SqliteStatement& slot, const std::string& sql) {
    if (!slot) slot = SqliteStatement(db_.get(), sql);
    return slot;
}

SqliteStatement& SqliteEngine::seekStatement(const KeyDefinition* key, Direction direction, const Bound& bound) {
    size_t keyIndex = 0;
    if (key)
        keyIndex =
            1 + static_cast<size_t>(std::find(layout_.keys.begin(), layout_.keys.end(), key) - layout_.keys.begin());
    const bool wholeValue = key && fromWholeValue(bound, direction);
    const int boundIndex = bound.kind == Bound::Kind::Everything ? 0 : wholeValue ? 3 : bound.inclusive ? 1 : 2;
    SqliteStatement& slot = seeks_[keyIndex * kSeekKinds + (direction == Direction::Forward ? 0 : 4) + boundIndex];
    if (slot) return slot;

    const bool forward = direction == Direction::Forward;
    const std::string descending = forward ? "" : " DESC";
    const std::string notBlank = key && !key->listsEveryRecord() ? columnName(*key, 0) + " IS NOT NULL" : "";
    const std::string select = "SELECT id, data FROM records";
    auto where = [](const std::vector<std::string>& terms) {
        std::string text;
        for (const std::string& term : terms)
            if (!term.empty()) text += (text.empty() ? " WHERE " : " AND ") + term;
        return text;
    };
    const std::string idOp = std::string(forward ? ">" : "<") + (boundIndex == 1 ? "=" : "");
    const std::string limit = " LIMIT ?" + std::to_string(limitParameter(key, bound));
    if (!key) {
        const std::string range = boundIndex ? "id " + idOp + " ?1" : "";
        return statement(slot, select + where({range}) + " ORDER BY id" + descending + limit);
    }
    const std::string orderBy = " ORDER BY " + keyColumns(*key, descending) + ", id" + descending + limit;
    if (!boundIndex) return statement(slot, select + where({notBlank}) + orderBy);
    std::string keyParameters;
    for (size_t i = 0; i < key->parts.size(); ++i) keyParameters += (i ? ", ?" : "?") + std::to_string(i + 1);
    if (wholeValue) {
        const std::string from = "(" + keyColumns(*key) + ") " + (forward ? ">=" : "<=") + " (" + keyParameters + ")";
        return statement(slot, select + where({from, notBlank}) + orderBy);
    }

    // Records with the bound's key value come first, by record number; then those beyond it.
    // Two seeks in one statement, so duplicates of a value never make a scan; the second one is
    // read only when the first gives fewer records than asked for.
    std::string equal;
    for (size_t i = 0; i < key->parts.size(); ++i)
        equal += columnName(*key, i) + " = ?" + std::to_string(i + 1) + " AND ";
    equal += "id " + idOp + " ?" + std::to_string(key->parts.size() + 1);
    const std::string beyond = "(" + keyColumns(*key) + ") " + (forward ? ">" : "<") + " (" + keyParameters + ")";
    const std::string sql = "SELECT id, data FROM (" + select + where({equal, notBlank}) + " ORDER BY id" + descending +
                            limit + ") UNION ALL SELECT id, data FROM (" + select + where({beyond, notBlank}) +
                            orderBy + ")" + limit;
    return statement(slot, sql);
}

// The seek for the bound, ready to read up to `limit` records.
SqliteStatement& SqliteEngine::boundSeek(const KeyDefinition* key, Direction direction, const Bound& bound,
                                         size_t limit) {
    SqliteStatement& query = seekStatement(key, direction, bound);
    if (!query) return query;
    if (bound.kind == Bound::Kind::At) {
        int index = 1;
        for (const KeyComponent& component : bound.value) query.bind(index++, component);
        query.bind(index, bound.pointer);
    }
    query.bind(limitParameter(key, bound), static_cast<int64_t>(limit));
    return query;
}

int SqliteEngine::bindKeyColumns(SqliteStatement& statement, int first, std::span<const unsigned char> record) const {
    int index = first;
    forEachKeyColumn(layout_, record, [&](const KeyComponent* value) {
        if (value)
            statement.bind(index++, *value);
        else
            statement.bindNull(index++);
    });
    return index;
}

// A row numbered below 1 (0 means no record) or of another size than the record is damage.
bool SqliteEngine::soundRecord(int64_t pointer, std::span<const unsigned char> stored) const {
    return pointer >= 1 && stored.size() == layout_.size;
}

Status SqliteEngine::copyRecord(int64_t pointer, std::span<const unsigned char> stored,
                                std::span<unsigned char> out) const {
    if (!soundRecord(pointer, stored)) return Status::of(err::kFileDamaged);
    std::copy(stored.begin(), stored.end(), out.begin());
    return {};
}

Status SqliteEngine::heldByOther(int64_t pointer, const Asker& asker, bool& held, bool* holdRow) {
    SqliteStatement& query =
        statement(holdOf_, std::string("SELECT station, taken, ") + kThisBoot + " FROM holds WHERE record = ?1");
    if (!query) return fail(query.prepareResult());
    query.bind(1, pointer);
    query.bindText(2, platform::bootIdentity());
    const int result = query.step();
    if (holdRow) *holdRow = result == SQLITE_ROW;
    held = result == SQLITE_ROW && query.columnText(0) != asker.station && query.columnInt(2) != 0 &&
           liveAge(query.columnInt(1), platform::bootMilliseconds(), asker.holdTimeMs);
    query.reset();
    return result == SQLITE_ROW || result == SQLITE_DONE ? Status{} : fail(result);
}

// Inside an open transaction, before a hold is taken: the holds of another boot are dropped and
// the file's holds are this boot's from now on. Changes nothing once they are.
Status SqliteEngine::adoptBoot() {
    SqliteStatement& drop = statement(holdsOfOtherBoots_,
                                      "DELETE FROM holds WHERE NOT EXISTS "
                                      "(SELECT 1 FROM meta WHERE name = 'holds_boot' AND value = ?1)");
    SqliteStatement& name = statement(holdsBoot_,
                                      "INSERT INTO meta(name, value) VALUES ('holds_boot', ?1) "
                                      "ON CONFLICT(name) DO UPDATE SET value = excluded.value "
                                      "WHERE value <> excluded.value");
    if (!drop || !name) return fail(drop ? name.prepareResult() : drop.prepareResult());
    int result = drop.run(platform::bootIdentity());
    if (result == SQLITE_DONE) result = name.run(platform::bootIdentity());
    return result == SQLITE_DONE ? Status{} : fail(result);
}

// Inside an open transaction. A hold past the hold time is taken over like a free record.
Status SqliteEngine::takeHold(int64_t pointer, const Asker& asker) {
    readAhead_.drop();
    bool held = false;
    if (Status status = heldByOther(pointer, asker, held); !status.ok()) return status;
    if (held) return Status::of(err::kRecordHeld);
    if (Status status = adoptBoot(); !status.ok()) return status;
    SqliteStatement& take =
        statement(holdTake_, "INSERT OR REPLACE INTO holds(record, station, taken) VALUES (?1, ?2, ?3)");
    SqliteStatement& dropOthers = statement(holdDropOthers_, "DELETE FROM holds WHERE station = ?1 AND record <> ?2");
    if (!take || !dropOthers) return fail(take ? dropOthers.prepareResult() : take.prepareResult());
    int result = take.run(pointer, asker.station, platform::bootMilliseconds());
    if (result == SQLITE_DONE) result = dropOthers.run(asker.station, pointer);
    return result == SQLITE_DONE ? Status{} : fail(result);
}

Status SqliteEngine::readIntoScratch(int64_t pointer) {
    if (pointer < 1) return Status::of(err::kRecordNotFound);
    SqliteStatement& query = statement(read_, "SELECT data FROM records WHERE id = ?1");
    if (!query) return fail(query.prepareResult());
    query.bind(1, pointer);
    const int result = query.step();
    Status status = result == SQLITE_ROW    ? copyRecord(pointer, query.columnBlob(0), scratch_)
                    : result == SQLITE_DONE ? Status::of(err::kRecordNotFound)
                                            : fail(result);
    query.reset();
    return status;
}

// The record of the query's first row into scratch_, its number into `pointer`; `noneCode` when
// there is no row.
Status SqliteEngine::firstRowIntoScratch(SqliteStatement& query, int64_t& pointer, int noneCode) {
    const int result = query.step();
    Status status;
    if (result == SQLITE_ROW) {
        pointer = query.columnInt(0);
        status = copyRecord(pointer, query.columnBlob(1), scratch_);
    } else {
        status = result == SQLITE_DONE ? Status::of(noneCode) : fail(result);
    }
    query.reset();
    return status;
}

// Finds a record into scratch_ (`find` sets its number); with a holder, takes the record's hold
// in the same transaction, so no other station can take it between the read and the hold.
Status SqliteEngine::findAndHold(const Asker* holder, int64_t& pointer, const std::function<Status(int64_t&)>& find) {
    std::optional<UnflushedCommits> unflushed;
    std::optional<SqliteTransaction> transaction;
    if (holder) {
        unflushed.emplace(db_.get());
        transaction.emplace(db_.get());
        if (transaction->beginResult() != SQLITE_OK) return fail(transaction->beginResult());
    }
    int64_t found = pointer;
    if (Status status = find(found); !status.ok()) return status;
    if (holder) {
        if (Status status = takeHold(found, *holder); !status.ok()) return status;
        if (const int result = transaction->commit(); result != SQLITE_OK) return fail(result);
        heldPointer_ = found;
    }
    pointer = found;
    return {};
}

Status SqliteEngine::read(int64_t pointer, std::span<unsigned char> out, const Asker* holder) {
    if (Status status = usable(); !status.ok()) return status;
    Status status = findAndHold(holder, pointer, [&](int64_t& found) { return readIntoScratch(found); });
    if (!status.ok()) return status;
    std::copy(scratch_.begin(), scratch_.end(), out.begin());
    return {};
}

Status SqliteEngine::seek(const KeyDefinition* key, Direction direction, const Bound& bound,
                          std::span<unsigned char> out, int64_t& pointer, const Asker* holder) {
    if (Status status = usable(); !status.ok()) return status;
    if (bound.kind == Bound::Kind::Nothing) return Status::of(err::kRecordNotAvailable);
    Status status = findAndHold(holder, pointer, [&](int64_t& found) {
        SqliteStatement& query = boundSeek(key, direction, bound, 1);
        return query ? firstRowIntoScratch(query, found, err::kRecordNotAvailable) : fail(query.prepareResult());
    });
    if (!status.ok()) return status;
    std::copy(scratch_.begin(), scratch_.end(), out.begin());
    return {};
}

// Only the records of the value are looked at: a value without records reads none.
Status SqliteEngine::find(const KeyDefinition& key, const KeyValue& value, std::span<unsigned char> out,
                          int64_t& pointer, const Asker* holder) {
    if (Status status = usable(); !status.ok()) return status;
    const auto place =
        static_cast<size_t>(std::find(layout_.keys.begin(), layout_.keys.end(), &key) - layout_.keys.begin());
    std::string equal;
    for (size_t i = 0; i < key.parts.size(); ++i)
        equal += (i ? " AND " : "") + columnName(key, i) + " = ?" + std::to_string(i + 1);
    SqliteStatement& query =
        statement(finds_.at(place), "SELECT id, data FROM records WHERE " + equal + " ORDER BY id LIMIT 1");
    if (!query) return fail(query.prepareResult());
    Status status = findAndHold(holder, pointer, [&](int64_t& found) {
        int index = 1;
        for (const KeyComponent& component : value) query.bind(index++, component);
        return firstRowIntoScratch(query, found, err::kRecordNotFound);
    });
    if (!status.ok()) return status;
    std::copy(scratch_.begin(), scratch_.end(), out.begin());
    return {};
}

Status SqliteEngine::walk(const KeyDefinition* key, Direction direction, const Bound& bound,
                          std::span<unsigned char> out, int64_t& pointer) {
    if (Status status = usable(); !status.ok()) return status;
    if (bound.kind == Bound::Kind::Nothing) return Status::of(err::kRecordNotAvailable);
    switch (readAhead_.lookup(key, direction, bound, out, pointer)) {
        case ReadAhead::Answer::Record: return {};
        case ReadAhead::Answer::End: return Status::of(err::kRecordNotAvailable);
        case ReadAhead::Answer::Unknown: break;
    }
    return readRun(key, direction, bound, out, pointer);
}

// The key's index alone, in one statement: the records are not read.
Status SqliteEngine::scanKey(const KeyDefinition& key, std::span<unsigned char>,
                             const std::function<void(const KeyValue&)>& visit) {
    if (Status status = usable(); !status.ok()) return status;
    const std::string listed = key.listsEveryRecord() ? "" : " WHERE " + columnName(key, 0) + " IS NOT NULL";
    SqliteStatement query(
        db_.get(), "SELECT " + keyColumns(key) + " FROM records" + listed + " ORDER BY " + keyColumns(key) + ", id");
    if (!query) return fail(query.prepareResult());
    KeyValue value(key.parts.size());
    int result;
    while ((result = query.step()) == SQLITE_ROW) {
        for (size_t i = 0; i < key.parts.size(); ++i) {
            const int column = static_cast<int>(i);
            if (key.parts[i].type != FieldType::String) {
                value[i] = query.columnInt(column);
                continue;
            }
            if (!std::holds_alternative<std::string>(value[i])) value[i] = std::string();
            const auto bytes = query.columnBlob(column);
            std::get<std::string>(value[i]).assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        visit(value);
    }
    return result == SQLITE_DONE ? Status{} : fail(result);
}

// One statement reads the step's record and a run of those that follow it. A damaged record
// or a failed read after the first ends the run early: the walk meets it when it gets there.
Status SqliteEngine::readRun(const KeyDefinition* key, Direction direction, const Bound& bound,
                             std::span<unsigned char> out, int64_t& pointer) {
    const size_t length = readAhead_.lengthFor(key, direction, bound);
    SqliteStatement& query = boundSeek(key, direction, bound, length);
    if (!query) return fail(query.prepareResult());
    readAhead_.begin(key, direction, bound, length);
    size_t count = 0;
    int result;
    Status status;
    while ((result = query.step()) == SQLITE_ROW) {
        const int64_t id = query.columnInt(0);
        const auto record = query.columnBlob(1);
        if (!soundRecord(id, record)) {
            status = Status::of(err::kFileDamaged);
            break;
        }
        readAhead_.add(id, record);
        ++count;
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE) status = fail(result);
    query.reset();
    readAhead_.finish(status.ok() && count < length);
    if (readAhead_.serveFirst(out, pointer)) return {};
    return status.ok() ? Status::of(err::kRecordNotAvailable) : status;
}

Status SqliteEngine::insert(std::span<const unsigned char> record, int64_t& pointer) {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    if (!insert_) {
        statement(insert_, insertSql(layout_, "records", false));
        if (!insert_) return fail(insert_.prepareResult());
    }
    insert_.bindBlob(1, record);
    bindKeyColumns(insert_, 2, record);
    const int result = insert_.step();
    insert_.reset();
    if (result != SQLITE_DONE) return fail(result);
    pointer = sqlite3_last_insert_rowid(db_.get());
    return {};
}

Status SqliteEngine::update(int64_t pointer, std::span<const unsigned char> record, const Asker& asker) {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    if (!update_) {
        int parameter = 1;
        const std::string sets = eachKeyColumn(layout_, [&](const std::string& column, const KeyPart&, int) {
            return column + " = ?" + std::to_string(++parameter);
        });
        statement(update_, "UPDATE records SET data = ?1" + sets + " WHERE id = ?" + std::to_string(parameter + 1));
        if (!update_) return fail(update_.prepareResult());
    }
    return changeRecord(pointer, asker, [&] {
        update_.bindBlob(1, record);
        update_.bind(bindKeyColumns(update_, 2, record), pointer);
        const int result = update_.step();
        update_.reset();
        return result;
    });
}

Status SqliteEngine::erase(int64_t pointer, const Asker& asker) {
    if (Status status = usable(); !status.ok()) return status;
    // A batch holds the file's write lock, so nothing else changes the file meanwhile: a walk
    // that removes as it goes (the purge) keeps its run.
    if (batchOpen_)
        readAhead_.removed(pointer);
    else
        readAhead_.drop();
    SqliteStatement& erase = statement(erase_, "DELETE FROM records WHERE id = ?1");
    if (!erase) return fail(erase.prepareResult());
    return changeRecord(pointer, asker, [&] { return erase.run(pointer); });
}

// Inside the write's transaction: the lease of a record this station holds is still its own,
// or a record it does not hold is not held by another station. `holdRow`: the record has a hold,
// live or not.
Status SqliteEngine::mayWrite(int64_t pointer, const Asker& asker, bool& holdRow) {
    if (heldPointer_ != pointer) {
        bool held = false;
        if (Status status = heldByOther(pointer, asker, held, &holdRow); !status.ok()) return status;
        return held ? Status::of(err::kRecordHeld) : Status{};
    }
    SqliteStatement& query = statement(holderOf_, "SELECT station FROM holds WHERE record = ?1");
    if (!query) return fail(query.prepareResult());
    query.bind(1, pointer);
    const int result = query.step();
    const bool mine = result == SQLITE_ROW && query.columnText(0) == asker.station;
    holdRow = result == SQLITE_ROW;
    query.reset();
    if (result != SQLITE_ROW && result != SQLITE_DONE) return fail(result);
    // Broken: taken over, and perhaps given up, by another station. Until this station releases
    // it or holds anew, its writes of the record stay refused.
    return mine ? Status{} : Status::of(err::kRecordHeld);
}

// Rewrite and delete: written only as the lease allows (mayWrite); either gives up the record's
// hold, whoever had it (a hold past its time is broken by the writer).
//
// A batch holds the file's write lock already, so the look at the lease and the write need no
// transaction of their own; and a record without a hold is written by one statement, which SQLite
// keeps whole by itself. Only the write and the end of a hold take a savepoint then: a savepoint
// copies every page the write changes, which in a long batch costs more than the write.
Status SqliteEngine::changeRecord(int64_t pointer, const Asker& asker, const std::function<int()>& change) {
    SqliteStatement& drop = statement(holdDropRecord_, "DELETE FROM holds WHERE record = ?1");
    if (!drop) return fail(drop.prepareResult());
    const bool inBatch = batchOpen_ && !sqlite3_get_autocommit(db_.get());
    std::optional<SqliteTransaction> transaction;
    if (!inBatch) transaction.emplace(db_.get());
    if (transaction && transaction->beginResult() != SQLITE_OK) return fail(transaction->beginResult());
    bool holdRow = false;
    if (Status status = mayWrite(pointer, asker, holdRow); !status.ok()) return status;
    if (inBatch && holdRow) transaction.emplace(db_.get());
    if (transaction && transaction->beginResult() != SQLITE_OK) return fail(transaction->beginResult());
    int result = change();
    if (result != SQLITE_DONE) return fail(result);
    if (sqlite3_changes(db_.get()) == 0) return Status::of(err::kRecordNotFound);
    if (holdRow && (result = drop.run(pointer)) != SQLITE_DONE) return fail(result);
    if (transaction && (result = transaction->commit()) != SQLITE_OK) return fail(result);
    if (heldPointer_ == pointer) heldPointer_ = 0;
    return {};
}

Status SqliteEngine::eraseAll(const Asker& asker) {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    SqliteTransaction transaction(db_.get());
    if (transaction.beginResult() != SQLITE_OK) return fail(transaction.beginResult());
    bool held = false;
    if (Status status = liveHoldOfOthers(asker, held); !status.ok()) return status;
    if (held) return Status::of(err::kRecordHeld);
    int result;
    if ((result = sqliteExecute(db_.get(), "DELETE FROM records; DELETE FROM holds")) != SQLITE_OK) return fail(result);
    if ((result = transaction.commit()) != SQLITE_OK) return fail(result);
    heldPointer_ = 0;
    return {};
}

Status SqliteEngine::release(std::string_view station) {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    if (!heldPointer_) return {};
    SqliteStatement& drop = statement(holdDropMine_, "DELETE FROM holds WHERE station = ?1");
    if (!drop) return fail(drop.prepareResult());
    UnflushedCommits unflushed(db_.get());
    if (const int result = drop.run(station); result != SQLITE_DONE) return fail(result);
    heldPointer_ = 0;
    return {};
}

Status SqliteEngine::metaEntries(std::string_view prefix, std::vector<MetaEntry>& entries) {
    entries.clear();
    if (Status status = usable(); !status.ok()) return status;
    // Compared as bytes (the BINARY collation), so the order is the names' bytes.
    SqliteStatement& query = statement(metaRead_,
                                       "SELECT name, value FROM meta WHERE instr(name, '/') > 0 AND "
                                       "substr(name, 1, length(?1)) = ?1 ORDER BY name");
    if (!query) return fail(query.prepareResult());
    query.bindText(1, prefix);
    int result;
    while ((result = query.step()) == SQLITE_ROW) entries.push_back({query.columnText(0), query.columnText(1)});
    query.reset();
    return result == SQLITE_DONE ? Status{} : fail(result);
}

Status SqliteEngine::setMeta(std::string_view name, std::string_view value) {
    if (Status status = usable(); !status.ok()) return status;
    SqliteStatement& set = statement(metaSet_, "INSERT OR REPLACE INTO meta(name, value) VALUES (?1, ?2)");
    if (!set) return fail(set.prepareResult());
    const int result = set.run(name, value);
    return result == SQLITE_DONE ? Status{} : fail(result);
}

Status SqliteEngine::eraseMeta(std::string_view name) {
    if (Status status = usable(); !status.ok()) return status;
    SqliteStatement& erase = statement(metaErase_, "DELETE FROM meta WHERE name = ?1");
    if (!erase) return fail(erase.prepareResult());
    const int result = erase.run(name);
    return result == SQLITE_DONE ? Status{} : fail(result);
}

// SQLite rolls a transaction back by itself after some failures (a full disk, an I/O error):
// the batch is gone, and the writes that follow must not each commit on their own.
Status SqliteEngine::batchLost() const {
    if (!batchOpen_ || !sqlite3_get_autocommit(db_.get())) return {};
    return lastFailure_.ok() ? Status::of(err::kIoError) : lastFailure_;
}

Status SqliteEngine::beginBatch(bool) {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    if (batchOpen_) return {};
    if (const int result = sqliteExecute(db_.get(), "BEGIN IMMEDIATE"); result != SQLITE_OK) return fail(result);
    batchOpen_ = true;
    heldBeforeBatch_ = heldPointer_;
    lastFailure_ = {};
    return {};
}

Status SqliteEngine::endBatch() {
    readAhead_.drop();
    if (!db_ || !batchOpen_) return {};
    if (Status lost = batchLost(); !lost.ok()) {
        batchOpen_ = false;
        heldPointer_ = heldBeforeBatch_;
        return lost;
    }
    const int result = sqliteExecute(db_.get(), "COMMIT");
    if (result == SQLITE_OK) {
        batchOpen_ = false;
        return {};
    }
    Status status = fail(result);
    cancelBatch();
    return status;
}

Status SqliteEngine::cancelBatch() {
    readAhead_.drop();
    if (!db_ || !batchOpen_) return {};
    batchOpen_ = false;
    heldPointer_ = heldBeforeBatch_;
    if (sqlite3_get_autocommit(db_.get())) return {};
    const int result = sqliteExecute(db_.get(), "ROLLBACK");
    return result == SQLITE_OK ? Status{} : fail(result);
}

Status SqliteEngine::heldByOthers(const Asker& asker, bool& held) {
    if (Status status = usable(); !status.ok()) return status;
    return liveHoldOfOthers(asker, held);
}

// Whether another station's hold on any record of the file is still in force.
Status SqliteEngine::liveHoldOfOthers(const Asker& asker, bool& held) {
    SqliteStatement& live =
        statement(liveHoldOfOthers_, std::string("SELECT 1 FROM holds WHERE station <> ?1 AND ") +
                                         "taken > ?3 AND taken <= ?4 AND " + kThisBoot + " LIMIT 1");
    if (!live) return fail(live.prepareResult());
    const int64_t now = platform::bootMilliseconds();
    const int result = live.run(asker.station, platform::bootIdentity(), now - asker.holdTimeMs, now);
    held = result == SQLITE_ROW;
    return result == SQLITE_ROW || result == SQLITE_DONE ? Status{} : fail(result);
}

// Notes are rows of the meta table beside the file's kind, record size and key signature.
Status SqliteEngine::note(std::string_view name, std::string& value) {
    if (Status status = usable(); !status.ok()) return status;
    value.clear();
    SqliteStatement query(db_.get(), "SELECT value FROM meta WHERE name = ?1");
    if (!query) return fail(query.prepareResult());
    query.bindText(1, "note:" + std::string(name));
    const int result = query.step();
    if (result == SQLITE_ROW) value = query.columnText(0);
    return result == SQLITE_ROW || result == SQLITE_DONE ? Status{} : fail(result);
}

Status SqliteEngine::keepNote(std::string_view name, const std::string& value) {
    if (Status status = usable(); !status.ok()) return status;
    SqliteStatement insert(db_.get(), "INSERT OR IGNORE INTO meta(name, value) VALUES (?1, ?2)");
    if (!insert) return fail(insert.prepareResult());
    const int result = insert.run(std::string("note:") + std::string(name), value);
    return result == SQLITE_DONE ? Status{} : fail(result);
}

Status SqliteEngine::lastRecordNumber(int64_t& number) {
    if (Status status = usable(); !status.ok()) return status;
    SqliteStatement query(db_.get(),
                          "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'records'), 0), "
                          "coalesce((SELECT max(id) FROM records), 0))");
    if (!query) return fail(query.prepareResult());
    const int result = query.step();
    if (result != SQLITE_ROW) return fail(result);
    number = query.columnInt(0);
    return {};
}

// The records come in one transaction of their own: a copy cut short leaves nothing.
Status SqliteEngine::beginRestore() {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    if (!sqlite3_get_autocommit(db_.get())) return Status::of(err::kFileLocked);
    return fail(sqliteExecute(db_.get(), "BEGIN IMMEDIATE"));
}

Status SqliteEngine::restore(int64_t pointer, std::span<const unsigned char> record) {
    if (record.size() != layout_.size) return Status::of(err::kFileDamaged);
    if (!restore_) {
        statement(restore_, insertSql(layout_, "records", true));
        if (!restore_) return fail(restore_.prepareResult());
    }
    restore_.bind(1, pointer);
    restore_.bindBlob(2, record);
    bindKeyColumns(restore_, 3, record);
    const int result = restore_.step();
    restore_.reset();
    return result == SQLITE_DONE ? Status{} : fail(result);
}

Status SqliteEngine::endRestore(int64_t lastRecordNumber) {
    if (sqlite3_get_autocommit(db_.get())) return Status::of(err::kFileNotOpen);
    SqliteStatement keep(db_.get(),
                         "INSERT OR REPLACE INTO sqlite_sequence(rowid, name, seq) VALUES ((SELECT rowid FROM "
                         "sqlite_sequence WHERE name = 'records'), 'records', max(?1, (SELECT coalesce(max(id), 0) "
                         "FROM records)))");
    int result = keep ? keep.run(lastRecordNumber) : keep.prepareResult();
    if (result == SQLITE_DONE) result = sqliteExecute(db_.get(), "COMMIT");
    if (result == SQLITE_OK) return {};
    Status status = fail(result);
    if (!sqlite3_get_autocommit(db_.get())) sqliteExecute(db_.get(), "ROLLBACK");
    return status;
}

}  // namespace

std::unique_ptr<RecordFileEngine> makeSqliteEngine(const RecordLayout& layout) {
    return std::make_unique<SqliteEngine>(layout);
}

}  // namespace vandara::rt
