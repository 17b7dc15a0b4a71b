// The PostgreSQL engine: one table per data file in the setting's schema, a record kept as its
// packed bytes with its record number as key, each key a set of columns derived from those bytes
// with an index. The holds of every file are rows of one table, their age measured by the
// server's clock, so that machines whose clocks differ agree on it; the meta table keeps each
// file's kind, record size and key signature.
#include "storage/postgres_engine.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "control/errors.h"
#include "storage/postgres_connection.h"
#include "storage/read_ahead.h"
#include "storage/record_file_columns.h"
#include "storage/record_store.h"
#include "values/strings.h"

namespace vandara::rt {

namespace {

using pg::Params;
using pg::Result;

// "ITEMS.DAT" names the table items. Paths are constants of the program, never data.
std::string tableNameOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    name = lower(name);
    const bool plain =
        !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!plain) throw std::logic_error("a record file in a database needs a plain name: " + path);
    return name;
}

// The index of a key is named after its file: index names are shared by a schema's tables.
std::string indexName(const std::string& file, const KeyDefinition& key) {
    return lower(file + "_" + std::string(key.name));
}

// Records with equal values of a unique key cannot exist, so its index leaves out the record
// number; any other key's index ends with it, so that duplicates come in record-number order
// straight from the index.
std::string indexColumns(const KeyDefinition& key, std::string_view suffix = {}) {
    return keyColumns(key, suffix) + (key.unique ? "" : ", id" + std::string(suffix));
}

std::string notBlank(const KeyDefinition& key) { return columnName(key, 0) + " IS NOT NULL"; }

struct IndexShape {
    std::string name;
    bool unique;
    bool partial;
    std::string columns;  // comma-separated, as the catalog names them
    auto operator<=>(const IndexShape&) const = default;
};

IndexShape expectedShape(const std::string& file, const KeyDefinition& key) {
    std::string columns = lower(keyColumns(key));
    columns.erase(std::remove(columns.begin(), columns.end(), ' '), columns.end());
    if (!key.unique) columns += ",id";
    return {indexName(file, key), key.unique, !key.listsEveryRecord(), columns};
}

int64_t milliseconds(const Asker& asker) { return asker.holdTimeMs; }

// The look at a record's hold that a rewrite or delete makes once the write has locked the
// record's row, in the same statement: it gives the hold up, or refuses the write (SQLSTATE
// VH043), or says the record is gone (VH035, when nothing was written). A station that held the
// record writes only while the hold is still its own; any other station is refused while another
// station's hold is in force. It runs on the server so that the row stays locked for no round
// trip to the client, and so that a write of a batch can go without waiting for its answer.
constexpr const char* kDropHoldSignature = "vandara_drop_hold(text,bigint,text,bigint,boolean,boolean)";
constexpr const char* kDropHoldArguments = "vandara_drop_hold(text, bigint, text, bigint, boolean, boolean)";
constexpr const char* kDropHoldBody = R"(
DECLARE
    holder text;
    live boolean;
BEGIN
    IF NOT $6 THEN
        RAISE EXCEPTION 'record % of % is gone', $2, $1 USING ERRCODE = 'VH035';
    END IF;
    DELETE FROM vandara_holds h WHERE h.file = $1 AND h.record = $2
        RETURNING h.station, h.taken > clock_timestamp() - make_interval(secs => $4 / 1000.0) INTO holder, live;
    IF (CASE WHEN $5 THEN holder IS DISTINCT FROM $3 ELSE holder <> $3 AND live END) THEN
        RAISE EXCEPTION 'record % of % is held by %', $2, $1, holder USING ERRCODE = 'VH043';
    END IF;
END)";
// Every hold of a file given up, when the file is emptied: refused (VH043) while another station's
// hold is in force.
constexpr const char* kDropHoldsSignature = "vandara_drop_holds(text,text,bigint)";
constexpr const char* kDropHoldsArguments = "vandara_drop_holds(text, text, bigint)";
constexpr const char* kDropHoldsBody = R"(
BEGIN
    IF EXISTS (SELECT 1 FROM vandara_holds h WHERE h.file = $1 AND h.station <> $2
               AND h.taken > clock_timestamp() - make_interval(secs => $3 / 1000.0)) THEN
        RAISE EXCEPTION 'a record of % is held', $1 USING ERRCODE = 'VH043';
    END IF;
    DELETE FROM vandara_holds h WHERE h.file = $1;
END)";

class PostgresEngine final : public RecordFileEngine {
public:
    PostgresEngine(const RecordLayout& layout, std::string database)
        : layout_(layout), database_(std::move(database)), readAhead_(layout.size) {
        requirePlainIdentifiers(layout);
    }
    ~PostgresEngine() override { disconnect(); }

    Status create(const std::string& path) override;
    Status open(const std::string& path) override;
    void close(std::string_view station) override;
    bool isOpen() const override { return connection_ != nullptr; }
    Status rebuildKeys(const std::string& path) override;
    Status read(int64_t pointer, std::span<unsigned char> out, const Asker* holder) override;
    Status seek(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                int64_t& pointer, const Asker* holder) override;
    Status walk(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                int64_t& pointer) override;
    void forgetReadAhead() override { readAhead_.restart(); }
    void expectWalk(size_t records) override { readAhead_.expect(records); }
    Status insert(std::span<const unsigned char> record, int64_t& pointer) override;
    int64_t settledPointer() override;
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
    Status connect(const std::string& path);
    void nameTables();
    std::string holdTaking(const std::string& file, const std::string& station, const std::string& age) const;
    void disconnect();
    Status usable() const;
    Status writable() const;
    bool inBatch() const;
    Status checkShape(const pg::Catalog& catalog, bool& tableSound, bool& sharedSound) const;
    std::string tableSql(const std::string& name) const;
    std::vector<std::string> indexSql() const;
    std::vector<std::string> sharedObjectsSql() const;
    Status writeSignature();
    void keyParams(Params& params, std::span<const unsigned char> record) const;
    void copyRow(pg::CopyRows& rows, int64_t pointer, std::span<const unsigned char> record) const;
    Status rebuildable(const pg::Catalog& catalog) const;
    Status rebuildTable();
    Status flushCopy(bool force);
    const std::string& seekSql(const KeyDefinition* key, Direction direction, const Bound& bound, bool hold,
                               size_t limit);
    Params seekParams(const KeyDefinition* key, const Bound& bound, const Asker* holder) const;
    pg::Unit unit(pg::Unit::Kind kind, const std::string& sql, Params params) const;
    Status query(const std::string& sql, Params params, Result& result);
    Status heldRead(const std::string& sql, Params params, const Asker& holder, std::span<unsigned char> out,
                    int64_t& pointer);
    Status write(pg::Unit::Kind kind, const std::string& sql, Params params, std::shared_ptr<pg::Unit>* kept);
    Status changeRecord(int64_t pointer, const Asker& asker, const std::string& sql, Params params);
    int64_t pointerOf(const pg::Unit& unit, std::span<const unsigned char> record);
    bool soundRecord(int64_t pointer, std::span<const unsigned char> stored) const;
    Status copyRecord(int64_t pointer, std::span<const unsigned char> stored, std::span<unsigned char> out) const;
    bool holding(int64_t pointer);
    int64_t heldNow();
    void holdChanges();

    const RecordLayout& layout_;
    const std::string database_;
    std::shared_ptr<pg::Connection> connection_;
    std::string file_;                  // the file's name in the meta and holds tables
    std::string label_;                 // the file as a wait names it: "ITEMS.DAT"
    std::string table_, meta_, holds_;  // qualified and quoted
    std::string read_, heldRead_, insert_, update_, erase_, eraseAll_, dropHolds_, release_, columns_, byData_;
    bool needsRebuild_ = false;
    bool readOnly_ = false;
    uint64_t batch_ = 0;         // the shared transaction of this file's open batch; 0: none
    bool answersLater_ = false;  // its writes go with its next exchange
    int64_t heldPointer_ = 0;    // our hold in this file, as far as we know: use heldNow()
    uint64_t heldSince_ = 0;     // the shared transaction our hold last changed in
    int64_t heldBefore_ = 0;     // our hold before that transaction
    ReadAhead readAhead_;
    std::map<std::pair<size_t, size_t>, std::string> seeks_;  // by the seek's kind and length
    std::unique_ptr<pg::CopyRows> restoring_;
    std::map<std::string, std::string, std::less<>> notes_;  // as the file opened
    std::shared_ptr<pg::Unit> inserted_;                     // the last insert of a batch, until its number is known
    std::vector<unsigned char> insertedData_;                // its record
};

// A statement of the installer's or the key rebuild's, its error in `status`.
Result plainRun(pg::Connection& connection, const std::string& sql, const Params& params, Status& status) {
    Result result = connection.run(sql, params);
    status = connection.statusOf(result);
    return result;
}

std::unique_ptr<pg::Transaction> beginOn(pg::Connection& connection, Status& status) {
    auto transaction = std::make_unique<pg::Transaction>(connection);
    status = transaction->begun();
    return transaction;
}

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

Status PostgresEngine::connect(const std::string& path) {
    disconnect();
    Status status;
    std::shared_ptr<pg::Connection> connection = pg::Connection::shared(database_, status);
    if (!status.ok()) return status;
    file_ = tableNameOf(path);
    label_ = baseName(path);
    connection_ = std::move(connection);
    nameTables();
    return {};
}

// The statements that name the tables, made once the schema is known.
void PostgresEngine::nameTables() {
    const std::string& schema = connection_->schema();
    if (schema.empty()) return;
    table_ = schema + "." + connection_->quote(file_);
    meta_ = schema + ".vandara_meta";
    holds_ = schema + ".vandara_holds";
    columns_.clear();
    for (const std::string& column : expectedColumns(layout_)) columns_ += (columns_.empty() ? "" : ", ") + column;

    read_ = "SELECT data FROM " + table_ + " WHERE id = $1";
    // The record's row is locked before the hold is taken, as a writer locks it before it looks
    // at the holds, so that a hold and a write of one record always come one after the other.
    // A hold in force is seen first without locking anything, so that stations that wait for a
    // record (the identifier counter) do not keep its holder's rewrite waiting for their locks.
    heldRead_ = "WITH live AS (SELECT 1 FROM " + holds_ +
                " WHERE file = $2 AND record = $1 AND station <> $3 AND taken > clock_timestamp() - "
                "make_interval(secs => $4::float8 / 1000)), r AS (SELECT id, data FROM " +
                table_ + " WHERE id = $1 AND NOT EXISTS (SELECT 1 FROM live) FOR UPDATE), " +
                holdTaking("$2", "$3", "$4") + ", d AS (DELETE FROM " + holds_ +
                " WHERE file = $2 AND station = $3 AND record <> $1 AND EXISTS "
                "(SELECT 1 FROM h)) SELECT id, data, EXISTS (SELECT 1 FROM h) FROM r UNION ALL SELECT NULL, NULL, "
                "false WHERE EXISTS (SELECT 1 FROM live)";
    const std::string values = eachKeyColumn(
        layout_, [](const std::string&, const KeyPart&, int place) { return "$" + std::to_string(place + 2); });
    insert_ = "INSERT INTO " + table_ + " (" + columns_.substr(std::string("id, ").size()) + ") VALUES ($1" + values +
              ") RETURNING id";
    // A rewrite and a delete are one statement each with the look at the record's hold, which
    // comes once the write has locked the row.
    int parameter = 1;
    const std::string sets = eachKeyColumn(layout_, [&](const std::string& column, const KeyPart&, int) {
        return column + " = $" + std::to_string(++parameter);
    });
    const std::string pointer = "$" + std::to_string(parameter + 1);
    const auto lookAtHold = [&](int first) {
        const std::string f = std::to_string(first);
        return " SELECT " + schema + ".vandara_drop_hold($" + f + ", $" + std::to_string(first + 1) + ", $" +
               std::to_string(first + 2) + ", $" + std::to_string(first + 3) + ", $" + std::to_string(first + 4) +
               ", EXISTS (SELECT 1 FROM w))";
    };
    update_ = "WITH w AS (UPDATE " + table_ + " SET data = $1" + sets + " WHERE id = " + pointer + " RETURNING id)" +
              lookAtHold(parameter + 2);
    erase_ = "WITH w AS (DELETE FROM " + table_ + " WHERE id = $1 RETURNING id)" + lookAtHold(2);
    eraseAll_ = "DELETE FROM " + table_;
    dropHolds_ = "SELECT " + schema + ".vandara_drop_holds($1, $2, $3)";
    release_ = "DELETE FROM " + holds_ + " WHERE file = $1 AND station = $2";
    byData_ = "SELECT max(id) FROM " + table_ + " WHERE data = $1";
}

// The part of a held read that takes the hold on the record found (r): a free record, one this
// station holds already or one whose hold is past the hold time. The server's clock alone
// measures how old a hold is.
std::string PostgresEngine::holdTaking(const std::string& file, const std::string& station,
                                       const std::string& age) const {
    return "h AS (INSERT INTO " + holds_ + " AS held (file, record, station, taken) SELECT " + file + ", id, " +
           station +
           ", clock_timestamp() FROM r ON CONFLICT (file, record) DO UPDATE SET station = excluded.station, " +
           "taken = excluded.taken WHERE held.station = excluded.station OR held.taken <= clock_timestamp() - " +
           "make_interval(secs => " + age + "::float8 / 1000) RETURNING record)";
}

void PostgresEngine::disconnect() {
    notes_.clear();
    readAhead_.close();
    seeks_.clear();
    restoring_.reset();
    inserted_.reset();
    connection_.reset();
    batch_ = 0;
    needsRebuild_ = readOnly_ = false;
    heldPointer_ = heldBefore_ = 0;
    heldSince_ = 0;
}

// The table `name` in the schema, its record numbers from the sequence `name`_id_seq and its
// primary key `name`_pkey, so that a rebuilt table can take the names of the one it replaces.
std::string PostgresEngine::tableSql(const std::string& name) const {
    const std::string& schema = connection_->schema();
    std::string sql = "CREATE TABLE " + schema + "." + connection_->quote(name) +
                      " (id bigint GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME " + schema + "." +
                      connection_->quote(name + "_id_seq") + ") CONSTRAINT " + connection_->quote(name + "_pkey") +
                      " PRIMARY KEY, data bytea NOT NULL";
    return sql +
           eachKeyColumn(layout_,
                         [](const std::string& column, const KeyPart& part, int) {
                             return column + (part.type == FieldType::String ? " bytea" : " bigint");
                         }) +
           ")";
}

std::vector<std::string> PostgresEngine::indexSql() const {
    std::vector<std::string> statements;
    for (const KeyDefinition* key : layout_.keys) {
        std::string sql = std::string("CREATE ") + (key->unique ? "UNIQUE " : "") + "INDEX " + indexName(file_, *key) +
                          " ON " + table_ + " (" + indexColumns(*key) + ")";
        if (!key->listsEveryRecord()) sql += " WHERE " + notBlank(*key);
        statements.push_back(sql);
    }
    return statements;
}

// The schema's own objects beside the tables: the holds, the tokens of writes, the functions.
std::vector<std::string> PostgresEngine::sharedObjectsSql() const {
    const std::string& schema = connection_->schema();
    const std::string set = " LANGUAGE plpgsql SET search_path = " + schema + " AS $vandara$";
    return {
        "CREATE TABLE IF NOT EXISTS " + meta_ +
            " (file text NOT NULL, name text NOT NULL, value text NOT NULL, PRIMARY KEY (file, name))",
        "CREATE TABLE IF NOT EXISTS " + holds_ +
            " (file text NOT NULL, record bigint NOT NULL, station text NOT NULL, taken timestamptz NOT NULL, "
            "PRIMARY KEY (file, record))",
        "CREATE TABLE IF NOT EXISTS " + schema +
            ".vandara_saves (station text PRIMARY KEY, token bigint NOT NULL, saved timestamptz NOT NULL)",
        "DROP FUNCTION IF EXISTS " + schema + ".vandara_drop_hold(text, bigint, text, bigint, boolean)",
        "CREATE OR REPLACE FUNCTION " + schema + "." + kDropHoldArguments + " RETURNS void" + set + kDropHoldBody +
            "$vandara$",
        "CREATE OR REPLACE FUNCTION " + schema + "." + kDropHoldsArguments + " RETURNS void" + set + kDropHoldsBody +
            "$vandara$",
    };
}

Status PostgresEngine::writeSignature() {
    Params params;
    params.text(file_).text(layoutSignature(layout_));
    Status status;
    plainRun(*connection_,
             "INSERT INTO " + meta_ +
                 " (file, name, value) VALUES ($1, 'keys', $2) ON CONFLICT (file, name) DO "
                 "UPDATE SET value = excluded.value",
             params, status);
    return status;
}

Status PostgresEngine::create(const std::string& path) {
    if (Status status = connect(path); !status.ok()) return status;
    Status status;
    {
        auto transaction = beginOn(*connection_, status);
        if (status.ok() && connection_->schema().empty()) {
            status = connection_->makeSchema();
            if (status.ok()) nameTables();
        }
        auto execute = [&](const std::string& sql) {
            if (status.ok()) status = connection_->statusOf(connection_->execute(sql));
        };
        for (const std::string& sql : sharedObjectsSql()) execute(sql);
        if (status.ok()) {
            Params params;
            params.text(table_).text(file_);
            Result found =
                plainRun(*connection_,
                         "SELECT to_regclass($1) IS NOT NULL OR EXISTS (SELECT 1 FROM " + meta_ + " WHERE file = $2)",
                         params, status);
            if (status.ok() && found.boolean(0, 0)) status = Status::of(err::kFileExists);
        }
        execute(tableSql(file_));
        for (const std::string& sql : indexSql()) execute(sql);
        if (status.ok()) {
            const std::pair<const char*, std::string> meta[] = {{"kind", std::string(layout_.kind)},
                                                                {"record_size", std::to_string(layout_.size)},
                                                                {"keys", layoutSignature(layout_)}};
            for (const auto& [name, value] : meta) {
                if (!status.ok()) break;
                Params params;
                params.text(file_).text(name).text(value);
                plainRun(*connection_, "INSERT INTO " + meta_ + " (file, name, value) VALUES ($1, $2, $3)", params,
                         status);
            }
        }
        if (status.ok()) status = transaction->commit();
    }
    connection_->forgetCatalog();
    disconnect();
    return status;
}

// The table's columns, indexes and key signature as the layout wants them (tableSound), and the
// schema's functions and tables of holds and tokens (sharedSound).
Status PostgresEngine::checkShape(const pg::Catalog& catalog, bool& tableSound, bool& sharedSound) const {
    const auto columns = catalog.columns.find(file_);
    if (columns == catalog.columns.end() || columns->second.size() < 2 || columns->second[0] != "id" ||
        columns->second[1] != "data")
        return Status::of(err::kFileDamaged);
    std::vector<std::string> expected = expectedColumns(layout_);
    for (std::string& column : expected) column = lower(column);

    std::set<IndexShape> shapes;
    bool allValid = true;
    if (const auto found = catalog.indexes.find(file_); found != catalog.indexes.end()) {
        for (const pg::Catalog::Index& index : found->second) {
            shapes.insert({index.name, index.unique, index.partial, index.columns});
            allValid = allValid && index.valid;
        }
    }
    std::set<IndexShape> wanted;
    for (const KeyDefinition* key : layout_.keys) wanted.insert(expectedShape(file_, *key));
    std::string signature;
    if (const auto meta = catalog.meta.find(file_); meta != catalog.meta.end()) {
        if (const auto keys = meta->second.find("keys"); keys != meta->second.end()) signature = keys->second;
    }
    tableSound = columns->second == expected && shapes == wanted && allValid && signature == layoutSignature(layout_);
    sharedSound = catalog.functions.count(kDropHoldSignature) && catalog.functions.count(kDropHoldsSignature) &&
                  catalog.tables.count("vandara_saves") && catalog.tables.count("vandara_holds");
    return {};
}

Status PostgresEngine::open(const std::string& path) {
    if (Status status = connect(path); !status.ok()) return status;
    const auto fail = [this](Status status) {
        disconnect();
        return status;
    };
    if (connection_->schema().empty()) return fail(Status::of(err::kFileNotFound));
    Status status;
    const pg::Catalog& catalog = connection_->catalog(status);
    if (!status.ok()) return fail(status);
    const bool table = catalog.tables.count(file_) > 0;
    const auto meta = catalog.meta.find(file_);
    // A table of that name that is not ours, or none at all.
    if (!catalog.metaRead || meta == catalog.meta.end())
        return fail(Status::of(table ? err::kNotOurFile : err::kFileNotFound));
    if (!table) return fail(Status::of(err::kFileDamaged));
    const auto value = [&](const char* name) {
        const auto found = meta->second.find(name);
        return found == meta->second.end() ? std::string() : found->second;
    };
    if (value("kind") != layout_.kind || value("record_size") != std::to_string(layout_.size))
        return fail({err::kNotOurFile, "NOT A VANDARA " + std::string(layout_.kind) + " FILE"});
    for (const auto& [name, text] : meta->second)
        if (name.starts_with("note:")) notes_[name.substr(5)] = text;
    bool tableSound = false, sharedSound = false;
    if (status = checkShape(catalog, tableSound, sharedSound); !status.ok()) return fail(status);
    if (!tableSound || !sharedSound) {
        needsRebuild_ = true;
        status = Status::of(err::kKeyFileMustBeRebuilt);
    }
    const auto mayWrite = [&](const std::string& name) {
        const auto found = catalog.writable.find(name);
        return found != catalog.writable.end() && found->second;
    };
    readOnly_ = catalog.readOnly || !mayWrite(file_) || !mayWrite("vandara_holds") ||
                (catalog.tables.count("vandara_saves") && !mayWrite("vandara_saves"));
    if (readOnly_ && status.ok()) status = Status::of(err::kFileReadOnly);
    return status;
}

void PostgresEngine::close(std::string_view station) {
    if (!connection_) return;
    if (connection_->ours() && !connection_->lost()) {
        endBatch();
        if (heldNow() && !needsRebuild_) release(station);
    }
    disconnect();
}

Status PostgresEngine::usable() const {
    if (!connection_ || !connection_->ours()) return Status::of(err::kFileNotOpen);
    if (connection_->lost()) return connection_->lostStatus();
    if (needsRebuild_) return Status::of(err::kKeyFileMustBeRebuilt);
    return {};
}

Status PostgresEngine::writable() const {
    if (Status status = usable(); !status.ok()) return status;
    return readOnly_ ? Status::of(err::kFileReadOnly) : Status{};
}

// This file's batch is the connection's open transaction.
bool PostgresEngine::inBatch() const {
    return batch_ && connection_->sharedOpen() && connection_->sharedTransaction() == batch_;
}

void PostgresEngine::keyParams(Params& params, std::span<const unsigned char> record) const {
    size_t column = 0;
    std::vector<Oid> types;
    for (const KeyDefinition* key : layout_.keys)
        for (const KeyPart& part : key->parts)
            types.push_back(part.type == FieldType::String ? pg::kBytea : pg::kBigint);
    forEachKeyColumn(layout_, record, [&](const KeyComponent* value) {
        if (value)
            params.key(*value);
        else
            params.nullOf(types[column]);
        ++column;
    });
}

void PostgresEngine::copyRow(pg::CopyRows& rows, int64_t pointer, std::span<const unsigned char> record) const {
    rows.beginRow(static_cast<int>(expectedColumns(layout_).size()));
    rows.bigint(pointer);
    rows.bytes(record);
    forEachKeyColumn(layout_, record, [&](const KeyComponent* value) { rows.key(value); });
}

// Copies the records into a table of the current shape, computing every key column from the
// record bytes, then swaps it in, and makes the schema's functions and tables of holds and tokens
// anew; one transaction, so a failure leaves the file as it was.
Status PostgresEngine::rebuildKeys(const std::string& path) {
    if (Status status = connect(path); !status.ok()) return status;
    Status status;
    const pg::Catalog& catalog = connection_->catalog(status);
    if (!status.ok()) {
        disconnect();
        return status;
    }
    {
        auto transaction = beginOn(*connection_, status);
        if (status.ok()) status = rebuildable(catalog);
        for (const std::string& sql : sharedObjectsSql())
            if (status.ok()) status = connection_->statusOf(connection_->execute(sql));
        if (status.ok()) status = rebuildTable();
        if (status.ok()) status = transaction->commit();
    }
    connection_->forgetCatalog();
    disconnect();
    return status;
}

// The file is ours, of this layout, and may be written.
Status PostgresEngine::rebuildable(const pg::Catalog& catalog) const {
    const auto meta = catalog.meta.find(file_);
    if (!catalog.metaRead || meta == catalog.meta.end() || !catalog.tables.count(file_))
        return Status::of(err::kFileNotFound);
    const auto value = [&](const char* name) {
        const auto found = meta->second.find(name);
        return found == meta->second.end() ? std::string() : found->second;
    };
    if (value("kind") != layout_.kind || value("record_size") != std::to_string(layout_.size))
        return {err::kNotOurFile, "NOT A VANDARA " + std::string(layout_.kind) + " FILE"};
    if (catalog.readOnly || !catalog.writable.count(file_) || !catalog.writable.at(file_))
        return Status::of(err::kFileReadOnly);
    return {};
}

// Inside the rebuild's transaction: the records copied into a new table, which takes the old
// one's place and names.
Status PostgresEngine::rebuildTable() {
    Status status;
    auto execute = [&](const std::string& sql) {
        if (status.ok()) status = connection_->statusOf(connection_->execute(sql));
    };
    int64_t last = 0;
    status = lastRecordNumber(last);
    const std::string rebuilt = connection_->schema() + "." + connection_->quote(file_ + "_rebuilt");
    execute("DROP TABLE IF EXISTS " + rebuilt);
    execute(tableSql(file_ + "_rebuilt"));
    execute("DECLARE vandara_rebuild NO SCROLL CURSOR FOR SELECT id, data FROM " + table_ + " ORDER BY id");
    const std::string copy = "COPY " + rebuilt + " (" + columns_ + ") FROM STDIN (FORMAT binary)";
    while (status.ok()) {
        Result chunk = connection_->executeBinary("FETCH 2000 FROM vandara_rebuild");
        if (status = connection_->statusOf(chunk); !status.ok() || chunk.rows() == 0) break;
        pg::CopyRows rows;
        for (int row = 0; row < chunk.rows() && status.ok(); ++row) {
            if (!soundRecord(chunk.bigint(row, 0), chunk.bytes(row, 1))) status = Status::of(err::kFileDamaged);
            copyRow(rows, chunk.bigint(row, 0), chunk.bytes(row, 1));
        }
        rows.finish();
        if (status.ok()) status = connection_->copyIn(copy);
        if (status.ok()) status = connection_->copyData(rows.data());
        if (status.ok()) status = connection_->copyEnd();
    }
    execute("CLOSE vandara_rebuild");
    execute("DROP TABLE " + table_);
    execute("ALTER TABLE " + rebuilt + " RENAME TO " + connection_->quote(file_));
    const std::string& schema = connection_->schema();
    execute("ALTER INDEX " + schema + "." + connection_->quote(file_ + "_rebuilt_pkey") + " RENAME TO " +
            connection_->quote(file_ + "_pkey"));
    execute("ALTER SEQUENCE " + schema + "." + connection_->quote(file_ + "_rebuilt_id_seq") + " RENAME TO " +
            connection_->quote(file_ + "_id_seq"));
    for (const std::string& sql : indexSql()) execute(sql);
    if (status.ok()) status = endRestore(last);
    if (status.ok()) status = writeSignature();
    return status;
}

// A row numbered below 1 (0 means no record) or of another size than the record is damage.
bool PostgresEngine::soundRecord(int64_t pointer, std::span<const unsigned char> stored) const {
    return pointer >= 1 && stored.size() == layout_.size;
}

Status PostgresEngine::copyRecord(int64_t pointer, std::span<const unsigned char> stored,
                                  std::span<unsigned char> out) const {
    if (!soundRecord(pointer, stored)) return Status::of(err::kFileDamaged);
    std::copy(stored.begin(), stored.end(), out.begin());
    return {};
}

// A hold taken or given up in a batch is as the batch's outcome left it: when the shared
// transaction was rolled back, the hold is what it was before.
int64_t PostgresEngine::heldNow() {
    if (heldSince_ && connection_ && connection_->rolledBack(heldSince_)) heldPointer_ = heldBefore_;
    if (heldSince_ && connection_ && connection_->sharedTransaction() != heldSince_) heldSince_ = 0;
    return heldPointer_;
}

// Before our hold changes.
void PostgresEngine::holdChanges() {
    heldNow();
    if (!connection_->sharedOpen() || heldSince_ == connection_->sharedTransaction()) return;
    heldSince_ = connection_->sharedTransaction();
    heldBefore_ = heldPointer_;
}

bool PostgresEngine::holding(int64_t pointer) { return heldNow() == pointer; }

// The statement of a seek reading up to `limit` records: the bound's key value and record number
// ($1...); with a hold, the one record found is held in the same statement. The limit is part of
// the text, so that the server plans for it rather than for any number.
const std::string& PostgresEngine::seekSql(const KeyDefinition* key, Direction direction, const Bound& bound, bool hold,
                                           size_t limit) {
    size_t keyIndex = 0;
    if (key)
        keyIndex =
            1 + static_cast<size_t>(std::find(layout_.keys.begin(), layout_.keys.end(), key) - layout_.keys.begin());
    const size_t boundIndex = bound.kind == Bound::Kind::Everything ? 0 : bound.inclusive ? 1 : 2;
    const size_t slot = ((keyIndex * 2 + (direction == Direction::Forward ? 0 : 1)) * 3 + boundIndex) * 2 + hold;
    std::string& sql = seeks_[{slot, hold ? 1 : limit}];
    if (!sql.empty()) return sql;

    const bool forward = direction == Direction::Forward;
    const std::string descending = forward ? "" : " DESC";
    const std::string op = std::string(forward ? ">" : "<") + (boundIndex == 1 ? "=" : "");
    std::vector<std::string> terms;
    int parameter = 0;
    if (key && !key->listsEveryRecord()) terms.push_back(notBlank(*key));
    if (boundIndex && !key) terms.push_back("id " + op + " $" + std::to_string(++parameter));
    if (boundIndex && key) {
        std::string values;
        for (size_t i = 0; i < key->parts.size(); ++i) values += (i ? ", $" : "$") + std::to_string(++parameter);
        const std::string pointer = "$" + std::to_string(++parameter);
        // A unique key's index has no record number: the value alone finds the place in it.
        if (key->unique) terms.push_back("(" + keyColumns(*key) + ") " + (forward ? ">=" : "<=") + " (" + values + ")");
        terms.push_back("(" + keyColumns(*key) + ", id) " + op + " (" + values + ", " + pointer + ")");
    }
    std::string where;
    for (const std::string& term : terms) where += (where.empty() ? " WHERE " : " AND ") + term;
    const std::string order = " ORDER BY " + (key ? indexColumns(*key, descending) : "id" + descending);
    if (!hold) {
        sql = "SELECT id, data FROM " + table_ + where + order + " LIMIT " + std::to_string(limit);
        return sql;
    }
    const std::string file = "$" + std::to_string(++parameter), station = "$" + std::to_string(++parameter),
                      age = "$" + std::to_string(++parameter);
    sql = "WITH r AS (SELECT id, data FROM " + table_ + where + order + " LIMIT 1 FOR UPDATE), " +
          holdTaking(file, station, age) + ", d AS (DELETE FROM " + holds_ + " WHERE file = " + file +
          " AND station = " + station + " AND record <> (SELECT id FROM r) AND EXISTS (SELECT 1 FROM h)) " +
          "SELECT id, data, EXISTS (SELECT 1 FROM h) FROM r";
    return sql;
}

Params PostgresEngine::seekParams(const KeyDefinition* key, const Bound& bound, const Asker* holder) const {
    Params params;
    if (bound.kind == Bound::Kind::At) {
        if (key)
            for (const KeyComponent& component : bound.value) params.key(component);
        params.bigint(bound.pointer);
    }
    if (holder) params.text(file_).text(holder->station).bigint(milliseconds(*holder));
    return params;
}

pg::Unit PostgresEngine::unit(pg::Unit::Kind kind, const std::string& sql, Params params) const {
    pg::Unit made;
    made.kind = kind;
    made.file = label_;
    made.statements.push_back({sql, std::move(params)});
    return made;
}

Status PostgresEngine::query(const std::string& sql, Params params, Result& result) {
    pg::Unit read = unit(pg::Unit::Kind::Read, sql, std::move(params));
    if (Status status = connection_->exchange(read); !status.ok()) return status;
    result = std::move(read.results[0]);
    return {};
}

// A held read: outside a batch a transaction of its own, whose commit does not wait for the disk
// (a hold is not worth a flush: the rewrite that ends it makes both durable with its own, and a
// hold lost to a crashed server belonged to a write that is refused as for a broken hold).
Status PostgresEngine::heldRead(const std::string& sql, Params params, const Asker& holder,
                                std::span<unsigned char> out, int64_t& pointer) {
    readAhead_.drop();
    if (Status status = writable(); !status.ok()) return status;
    pg::Unit held = unit(pg::Unit::Kind::Repeatable, sql, std::move(params));
    held.unflushed = held.mayWait = held.mayFail = true;
    if (Status status = connection_->exchange(held); !status.ok()) return status;
    const Result& result = held.results[0];
    if (result.rows() == 0) return Status::of(err::kRecordNotAvailable);
    if (result.isNull(0, 0) || !result.boolean(0, 2)) return Status::of(err::kRecordHeld);
    if (Status status = copyRecord(result.bigint(0, 0), result.bytes(0, 1), out); !status.ok()) {
        Params mine;
        mine.text(file_).text(holder.station);
        pg::Unit release = unit(pg::Unit::Kind::Repeatable, release_, std::move(mine));
        connection_->exchange(release);
        return status;
    }
    pointer = result.bigint(0, 0);
    holdChanges();
    heldPointer_ = pointer;
    return {};
}

Status PostgresEngine::read(int64_t pointer, std::span<unsigned char> out, const Asker* holder) {
    if (Status status = usable(); !status.ok()) return status;
    if (pointer < 1) return Status::of(err::kRecordNotFound);
    if (holder) {
        Params params;
        params.bigint(pointer).text(file_).text(holder->station).bigint(milliseconds(*holder));
        int64_t found = 0;
        Status status = heldRead(heldRead_, std::move(params), *holder, out, found);
        return status.code == err::kRecordNotAvailable ? Status::of(err::kRecordNotFound) : status;
    }
    Params params;
    params.bigint(pointer);
    Result result;
    if (Status status = query(read_, std::move(params), result); !status.ok()) return status;
    if (result.rows() == 0) return Status::of(err::kRecordNotFound);
    return copyRecord(pointer, result.bytes(0, 0), out);
}

Status PostgresEngine::seek(const KeyDefinition* key, Direction direction, const Bound& bound,
                            std::span<unsigned char> out, int64_t& pointer, const Asker* holder) {
    if (Status status = usable(); !status.ok()) return status;
    if (bound.kind == Bound::Kind::Nothing) return Status::of(err::kRecordNotAvailable);
    const std::string& sql = seekSql(key, direction, bound, holder != nullptr, 1);
    Params params = seekParams(key, bound, holder);
    if (holder) return heldRead(sql, std::move(params), *holder, out, pointer);
    Result result;
    if (Status status = query(sql, std::move(params), result); !status.ok()) return status;
    if (result.rows() == 0) return Status::of(err::kRecordNotAvailable);
    if (Status status = copyRecord(result.bigint(0, 0), result.bytes(0, 1), out); !status.ok()) return status;
    pointer = result.bigint(0, 0);
    return {};
}

// One statement reads the step's record and a run of those that follow it. A damaged record
// ends the run early: the walk meets it when it gets there.
Status PostgresEngine::walk(const KeyDefinition* key, Direction direction, const Bound& bound,
                            std::span<unsigned char> out, int64_t& pointer) {
    if (Status status = usable(); !status.ok()) return status;
    if (bound.kind == Bound::Kind::Nothing) return Status::of(err::kRecordNotAvailable);
    switch (readAhead_.lookup(key, direction, bound, out, pointer)) {
        case ReadAhead::Answer::Record: return {};
        case ReadAhead::Answer::End: return Status::of(err::kRecordNotAvailable);
        case ReadAhead::Answer::Unknown: break;
    }
    const size_t length = readAhead_.lengthFor(key, direction, bound);
    Result result;
    Status status = query(seekSql(key, direction, bound, false, length), seekParams(key, bound, nullptr), result);
    if (!status.ok()) return status;
    readAhead_.begin(key, direction, bound, length);
    int count = 0;
    for (; count < result.rows(); ++count) {
        const int64_t id = result.bigint(count, 0);
        const auto record = result.bytes(count, 1);
        if (!soundRecord(id, record)) {
            status = Status::of(err::kFileDamaged);
            break;
        }
        readAhead_.add(id, record);
    }
    readAhead_.finish(status.ok() && static_cast<size_t>(count) < length);
    if (readAhead_.serveFirst(out, pointer)) return {};
    return status.ok() ? Status::of(err::kRecordNotAvailable) : status;
}

// A write: in a batch that takes answers at its end it goes with the batch's next exchange (its
// failure reported there, or at the batch's end); otherwise it is sent now, on its own exactly
// once.
Status PostgresEngine::write(pg::Unit::Kind kind, const std::string& sql, Params params,
                             std::shared_ptr<pg::Unit>* kept) {
    auto made = std::make_shared<pg::Unit>(unit(kind, sql, std::move(params)));
    made->mayWait = true;
    if (kept) *kept = made;
    if (inBatch() && answersLater_) {
        if (const Status& failed = connection_->sharedFailure(); !failed.ok()) return failed;
        connection_->defer(made);
        return {};
    }
    // Answered now: inside a transaction a refused write leaves the others.
    made->mayFail = true;
    return connection_->exchange(*made);
}

// The number of an inserted record; a write whose answer was lost with the connection is found
// by its bytes.
int64_t PostgresEngine::pointerOf(const pg::Unit& unit, std::span<const unsigned char> record) {
    if (!unit.status.ok()) return 0;
    if (!unit.doneUnseen) return unit.results[0].rows() == 1 ? unit.results[0].bigint(0, 0) : 0;
    Params data;
    data.bytes(record);
    Result found;
    if (!query(byData_, std::move(data), found).ok() || found.rows() != 1 || found.isNull(0, 0)) return 0;
    return found.bigint(0, 0);
}

Status PostgresEngine::insert(std::span<const unsigned char> record, int64_t& pointer) {
    if (Status status = writable(); !status.ok()) return status;
    readAhead_.drop();
    Params params;
    params.bytes(record);
    keyParams(params, record);
    std::shared_ptr<pg::Unit> kept;
    if (Status status = write(pg::Unit::Kind::Once, insert_, std::move(params), &kept); !status.ok()) return status;
    if (!kept->answered) {
        inserted_ = std::move(kept);
        insertedData_.assign(record.begin(), record.end());
        pointer = kPendingPointer;
        return {};
    }
    pointer = pointerOf(*kept, record);
    return pointer > 0 ? Status{} : Status::of(err::kIoError);
}

int64_t PostgresEngine::settledPointer() {
    if (!inserted_) return 0;
    if (!inserted_->answered && connection_) connection_->flush();
    const int64_t pointer = inserted_->answered ? pointerOf(*inserted_, insertedData_) : 0;
    inserted_.reset();
    return pointer;
}

Status PostgresEngine::update(int64_t pointer, std::span<const unsigned char> record, const Asker& asker) {
    if (Status status = writable(); !status.ok()) return status;
    readAhead_.drop();
    Params params;
    params.bytes(record);
    keyParams(params, record);
    params.bigint(pointer);
    return changeRecord(pointer, asker, update_, std::move(params));
}

Status PostgresEngine::erase(int64_t pointer, const Asker& asker) {
    if (Status status = writable(); !status.ok()) return status;
    readAhead_.drop();
    Params params;
    params.bigint(pointer);
    return changeRecord(pointer, asker, erase_, std::move(params));
}

// Rewrite and delete: the write and the look at the record's hold in one statement. A hold that
// was broken stays lost to this station until it holds the record anew.
Status PostgresEngine::changeRecord(int64_t pointer, const Asker& asker, const std::string& sql, Params params) {
    const bool heldByUs = holding(pointer);
    params.text(file_).bigint(pointer).text(asker.station).bigint(milliseconds(asker)).boolean(heldByUs);
    if (Status status = write(pg::Unit::Kind::Once, sql, std::move(params), nullptr); !status.ok()) return status;
    if (heldByUs) {
        holdChanges();
        heldPointer_ = 0;
    }
    return {};
}

Status PostgresEngine::eraseAll(const Asker& asker) {
    if (Status status = writable(); !status.ok()) return status;
    readAhead_.drop();
    Params holds;
    holds.text(file_).text(asker.station).bigint(milliseconds(asker));
    pg::Unit erase;
    erase.kind = pg::Unit::Kind::Once;
    erase.file = label_;
    erase.mayWait = erase.mayFail = true;
    erase.statements = {{eraseAll_, std::nullopt}, {dropHolds_, std::move(holds)}};
    if (Status status = connection_->exchange(erase); !status.ok()) return status;
    holdChanges();
    heldPointer_ = 0;
    return {};
}

Status PostgresEngine::release(std::string_view station) {
    if (Status status = usable(); !status.ok()) return status;
    readAhead_.drop();
    if (!heldNow() || readOnly_) return {};
    Params params;
    params.text(file_).text(station);
    pg::Unit release = unit(pg::Unit::Kind::Repeatable, release_, std::move(params));
    release.mayWait = release.mayFail = true;
    if (Status status = connection_->exchange(release); !status.ok()) return status;
    holdChanges();
    heldPointer_ = 0;
    return {};
}

Status PostgresEngine::metaEntries(std::string_view prefix, std::vector<MetaEntry>& entries) {
    entries.clear();
    if (Status status = usable(); !status.ok()) return status;
    Params params;
    params.text(file_).text(std::string(prefix));
    Result result;
    // The "C" collation orders by bytes, as on SQLite files, whatever the database's locale.
    if (Status status = query("SELECT name, value FROM " + meta_ +
                                  " WHERE file = $1 AND strpos(name, '/') > 0 AND left(name, length($2)) = $2 "
                                  "ORDER BY name COLLATE \"C\"",
                              std::move(params), result);
        !status.ok())
        return status;
    for (int row = 0; row < result.rows(); ++row) entries.push_back({result.text(row, 0), result.text(row, 1)});
    return {};
}

// Writes of the meta table go as the records' writes do: within a batch, part of its transaction.
Status PostgresEngine::setMeta(std::string_view name, std::string_view value) {
    if (Status status = writable(); !status.ok()) return status;
    Params params;
    params.text(file_).text(std::string(name)).text(std::string(value));
    return write(
        pg::Unit::Kind::Once,
        "INSERT INTO " + meta_ +
            " (file, name, value) VALUES ($1, $2, $3) ON CONFLICT (file, name) DO UPDATE SET value = excluded.value",
        std::move(params), nullptr);
}

Status PostgresEngine::eraseMeta(std::string_view name) {
    if (Status status = writable(); !status.ok()) return status;
    Params params;
    params.text(file_).text(std::string(name));
    return write(pg::Unit::Kind::Once, "DELETE FROM " + meta_ + " WHERE file = $1 AND name = $2", std::move(params),
                 nullptr);
}

// The batch's write lock on the file goes with the batch's first exchange, behind those of the
// files begun before it (ITEMS, MEMO, CAL), and waits as a lock does.
Status PostgresEngine::beginBatch(bool answersLater) {
    if (Status status = writable(); !status.ok()) return status;
    readAhead_.drop();
    if (batch_) return {};
    answersLater_ = answersLater;
    if (!connection_->sharedOpen()) {
        if (Status status = connection_->beginShared(); !status.ok()) return status;
    }
    batch_ = connection_->sharedTransaction();
    auto lock = std::make_shared<pg::Unit>();
    lock->file = label_;
    lock->mayWait = true;
    lock->statements.push_back({"LOCK TABLE " + table_ + " IN SHARE ROW EXCLUSIVE MODE", std::nullopt});
    connection_->defer(std::move(lock));
    return {};
}

Status PostgresEngine::endBatch() {
    readAhead_.drop();
    if (!batch_ || !connection_) return {};
    const uint64_t batch = std::exchange(batch_, 0);
    return connection_->endShared(batch, true);
}

Status PostgresEngine::cancelBatch() {
    readAhead_.drop();
    if (!batch_ || !connection_) return {};
    const uint64_t batch = std::exchange(batch_, 0);
    inserted_.reset();
    return connection_->endShared(batch, false);
}

Status PostgresEngine::heldByOthers(const Asker& asker, bool& held) {
    if (Status status = usable(); !status.ok()) return status;
    Params live;
    live.text(file_).text(asker.station).bigint(milliseconds(asker));
    Result found;
    if (Status status = query("SELECT 1 FROM " + holds_ +
                                  " WHERE file = $1 AND station <> $2 AND taken > clock_timestamp() - "
                                  "make_interval(secs => $3::float8 / 1000) LIMIT 1",
                              std::move(live), found);
        !status.ok())
        return status;
    held = found.rows() > 0;
    return {};
}

// Notes are rows of the meta table beside the file's kind, record size and key signature, read
// with the catalog when the file opens.
Status PostgresEngine::note(std::string_view name, std::string& value) {
    if (Status status = usable(); !status.ok()) return status;
    const auto found = notes_.find(name);
    value = found == notes_.end() ? std::string() : found->second;
    return {};
}

Status PostgresEngine::keepNote(std::string_view name, const std::string& value) {
    if (Status status = writable(); !status.ok()) return status;
    const std::string key = "note:" + std::string(name);
    Params params;
    params.text(file_).text(key).text(value);
    pg::Unit keep = unit(pg::Unit::Kind::Once,
                         "INSERT INTO " + meta_ + " (file, name, value) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                         std::move(params));
    keep.mayFail = true;
    Params again;
    again.text(file_).text(key);
    pg::Unit read =
        unit(pg::Unit::Kind::Read, "SELECT value FROM " + meta_ + " WHERE file = $1 AND name = $2", std::move(again));
    if (Status status = connection_->exchange(keep); !status.ok()) return status;
    if (Status status = connection_->exchange(read); !status.ok()) return status;
    if (read.results[0].rows() == 1) notes_[std::string(name)] = read.results[0].text(0, 0);
    return {};
}

Status PostgresEngine::lastRecordNumber(int64_t& number) {
    if (!connection_) return Status::of(err::kFileNotOpen);
    Params params;
    params.text(table_);
    Status status;
    Result result = plainRun(
        *connection_,
        "SELECT greatest(coalesce(pg_sequence_last_value(pg_get_serial_sequence($1, 'id')::regclass), 0), (SELECT "
        "coalesce(max(id), 0) FROM " +
            table_ + "))",
        params, status);
    if (status.ok()) number = result.bigint(0, 0);
    return status;
}

Status PostgresEngine::beginRestore() {
    if (Status status = writable(); !status.ok()) return status;
    readAhead_.drop();
    if (Status status = connection_->copyIn("COPY " + table_ + " (" + columns_ + ") FROM STDIN (FORMAT binary)");
        !status.ok())
        return status;
    restoring_ = std::make_unique<pg::CopyRows>();
    return {};
}

Status PostgresEngine::flushCopy(bool force) {
    constexpr size_t kChunk = 1 << 20;
    if (!force && restoring_->data().size() < kChunk) return {};
    Status status = connection_->copyData(restoring_->data());
    restoring_->data().clear();
    return status;
}

Status PostgresEngine::restore(int64_t pointer, std::span<const unsigned char> record) {
    if (!restoring_) return Status::of(err::kFileNotOpen);
    if (record.size() != layout_.size) return Status::of(err::kFileDamaged);
    copyRow(*restoring_, pointer, record);
    return flushCopy(false);
}

Status PostgresEngine::endRestore(int64_t lastRecordNumber) {
    if (restoring_) {
        restoring_->finish();
        Status status = flushCopy(true);
        restoring_.reset();
        if (Status ended = connection_->copyEnd(); status.ok()) status = ended;
        if (!status.ok()) return status;
    }
    Params params;
    params.text(table_).bigint(lastRecordNumber);
    Status status;
    plainRun(
        *connection_,
        "SELECT setval(pg_get_serial_sequence($1, 'id')::regclass, greatest($2, (SELECT coalesce(max(id), 0) FROM " +
            table_ + "), 1), greatest($2, (SELECT coalesce(max(id), 0) FROM " + table_ + ")) > 0)",
        params, status);
    return status;
}

}  // namespace

std::unique_ptr<RecordFileEngine> makePostgresEngine(const RecordLayout& layout, std::string database) {
    return std::make_unique<PostgresEngine>(layout, std::move(database));
}

}  // namespace vandara::rt
