// Key rebuilds. The table is mended where it stands when its columns allow it: a file of an
// earlier version lacks only the columns of a key added since, so those are added, every record
// is read once, only the records whose key columns differ are written, and only the indexes that
// do not match are made. The indexes that match stay, kept up to date by those writes. A table
// whose columns cannot be mended so (another order, other types, columns of keys gone) is copied
// into a new one.
#include "storage/sqlite_rebuild.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "control/errors.h"
#include "storage/record_file_columns.h"
#include "storage/record_file_keys.h"
#include "storage/sqlite_schema.h"
#include "storage/sqlite_statement.h"

namespace vandara::rt {

namespace {

constexpr int64_t kRowsPerLook = 4096;    // records between two looks at the progress and at a request to end
constexpr int64_t kRewrittenShare = 16;   // an index whose key changes in more than 1 of so many records is made anew
constexpr int64_t kCopiedShare = 4;       // records to write in more than 1 of so many: the table is copied
constexpr size_t kRememberedRows = 4096;  // records to write, remembered by number; past that they are looked for again
constexpr int kStepsPerCall = 4096;       // virtual machine steps between two calls of the progress handler

// The progress in steps of work, as long as each takes (measured on a million items): reading a
// record 4, writing one 24; an index 1 for each record it looks at and 8 for each it lists. Making
// an index runs 3 virtual machine steps a record, and 7 more for each record it lists.
constexpr int64_t kReadSteps = 4;
constexpr int64_t kWriteSteps = 24;
constexpr int64_t kIndexScanSteps = 1;
constexpr int64_t kIndexEntrySteps = 8;
constexpr int64_t kMachineStepsPerRecord = 3;
constexpr int64_t kMachineStepsPerEntry = 7;

struct Column {
    std::string name, type;
    bool operator==(const Column&) const = default;
};

// The key columns of one record, in table order, computed into room kept from record to record.
class KeyColumns {
public:
    explicit KeyColumns(const RecordLayout& layout)
        : layout_(layout), values_(layout.keys.size()), listed_(layout.keys.size()) {}

    void compute(std::span<const unsigned char> record) {
        for (size_t k = 0; k < layout_.keys.size(); ++k)
            listed_[k] = listedKeyValueInto(*layout_.keys[k], record, values_[k]);
    }
    // Part i of key k; null where the key does not list the record.
    const KeyComponent* value(size_t k, size_t i) const { return listed_[k] ? &values_[k][i] : nullptr; }
    // The same by the column's place among the key columns, in table order.
    const KeyComponent* valueAt(int place) const {
        for (size_t k = 0; k < layout_.keys.size(); ++k) {
            const auto parts = static_cast<int>(layout_.keys[k]->parts.size());
            if (place < parts) return value(k, static_cast<size_t>(place));
            place -= parts;
        }
        return nullptr;
    }

    // Binds every key column from parameter `first` on; gives the next parameter.
    int bind(SqliteStatement& statement, int first) const {
        int index = first;
        for (size_t k = 0; k < layout_.keys.size(); ++k)
            for (size_t i = 0; i < layout_.keys[k]->parts.size(); ++i) {
                if (const KeyComponent* v = value(k, i))
                    statement.bind(index++, *v);
                else
                    statement.bindNull(index++);
            }
        return index;
    }

private:
    const RecordLayout& layout_;
    std::vector<KeyValue> values_;
    std::vector<bool> listed_;
};

// A stored key column holds the value, with the type that orders it (numbers INTEGER, strings BLOB).
bool sameColumn(const SqliteStatement& row, int column, const KeyComponent* value) {
    const int type = row.columnType(column);
    if (!value) return type == SQLITE_NULL;
    if (const auto* number = std::get_if<int64_t>(value))
        return type == SQLITE_INTEGER && row.columnInt(column) == *number;
    const std::string& bytes = std::get<std::string>(*value);
    const auto stored = row.columnBlob(column);
    return type == SQLITE_BLOB && stored.size() == bytes.size() &&
           std::memcmp(stored.data(), bytes.data(), bytes.size()) == 0;
}

class Rebuild {
public:
    Rebuild(sqlite3* db, const RecordLayout& layout) : db_(db), layout_(layout), columns_(layout) {}

    // Inside the caller's transaction.
    Status run() {
        std::vector<Column> columns;
        if (Status status = readColumns(columns); !status.ok()) return status;
        if (columns.size() < 2 || columns[0].name != "id" || columns[1].name != "data")
            return Status::of(err::kFileDamaged);
        if (Status status = count(); !status.ok()) return status;
        bool ours = true;
        if (Status status = lookAtIndexes(ours); !status.ok()) return status;
        bool numbered = false;
        if (Status status = numbersNeverReused(numbered); !status.ok()) return status;
        Status status = ours && numbered && mendable(columns) ? mend(columns) : copy();
        if (status.ok()) rebuildProgress(total_, total_);
        return status;
    }

private:
    Status fail(int result) const {
        return platform::terminationRequested() ? Status::of(err::kFileLocked) : sqliteStatus(result, db_);
    }
    // Between records: false, and the rebuild stops, once the program is asked to end.
    bool lookAround(int64_t done) {
        rebuildProgress(done, total_);
        return !platform::terminationRequested();
    }

    Status readColumns(std::vector<Column>& columns) const {
        SqliteStatement info(db_, "SELECT name, type FROM pragma_table_info('records')");
        if (!info) return fail(info.prepareResult());
        int result;
        while ((result = info.step()) == SQLITE_ROW) columns.push_back({info.columnText(0), info.columnText(1)});
        return result == SQLITE_DONE ? Status{} : fail(result);
    }

    Status count() {
        SqliteStatement all(db_, "SELECT count(*) FROM records");
        if (!all) return fail(all.prepareResult());
        const int result = all.step();
        if (result != SQLITE_ROW) return fail(result);
        records_ = all.columnInt(0);
        return {};
    }

    // Which keys have their index as the layout defines it. An index of ours that no longer
    // matches is dropped (its name is the program's own); one of any other name makes the table
    // be copied, so that no statement is built from a name found in the file.
    Status lookAtIndexes(bool& ours) {
        indexed_.assign(layout_.keys.size(), false);
        SqliteStatement schema(db_,
                               "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'records' "
                               "AND sql IS NOT NULL");
        if (!schema) return fail(schema.prepareResult());
        std::vector<size_t> stale;
        int result;
        while ((result = schema.step()) == SQLITE_ROW) {
            const std::string name = schema.columnText(0), sql = schema.columnText(1);
            const auto key = std::find_if(layout_.keys.begin(), layout_.keys.end(),
                                          [&](const KeyDefinition* k) { return indexName(*k) == name; });
            if (key == layout_.keys.end()) {
                ours = false;
                continue;
            }
            const auto k = static_cast<size_t>(key - layout_.keys.begin());
            if (sql == indexSql(**key))
                indexed_[k] = true;
            else
                stale.push_back(k);
        }
        if (result != SQLITE_DONE) return fail(result);
        for (const size_t k : stale)
            if ((result = sqliteExecute(db_, ("DROP INDEX " + indexName(*layout_.keys[k])).c_str())) != SQLITE_OK)
                return fail(result);
        return {};
    }

    // The table hands out every record number once (AUTOINCREMENT), as the copy's table does.
    Status numbersNeverReused(bool& numbered) const {
        SqliteStatement table(db_,
                              "SELECT instr(upper(sql), 'AUTOINCREMENT') > 0 FROM sqlite_master WHERE "
                              "type = 'table' AND name = 'records'");
        if (!table) return fail(table.prepareResult());
        const int result = table.step();
        if (result != SQLITE_ROW && result != SQLITE_DONE) return fail(result);
        numbered = result == SQLITE_ROW && table.columnInt(0) == 1;
        return {};
    }

    // The columns there are the layout's first ones, of its types: the rest can be added.
    bool mendable(const std::vector<Column>& columns) const {
        std::vector<Column> expected{{"id", columns[0].type}, {"data", columns[1].type}};
        for (const KeyDefinition* key : layout_.keys)
            for (size_t i = 0; i < key->parts.size(); ++i)
                expected.push_back({columnName(*key, i), std::string(columnType(key->parts[i]))});
        return columns.size() <= expected.size() && std::equal(columns.begin(), columns.end(), expected.begin());
    }

    Status mend(const std::vector<Column>& columns) {
        size_t column = 2;
        for (const KeyDefinition* key : layout_.keys)
            for (size_t i = 0; i < key->parts.size(); ++i, ++column) {
                if (column < columns.size()) continue;
                const std::string add = "ALTER TABLE records ADD COLUMN " + columnName(*key, i) + " " +
                                        std::string(columnType(key->parts[i]));
                if (const int result = sqliteExecute(db_, add.c_str()); result != SQLITE_OK) return fail(result);
            }
        // Until the records have been read, the work ahead is taken to be all of it: the figure
        // then only grows, faster once the reading has shown how little there is to do.
        listed_.assign(layout_.keys.size(), records_);
        plan(layout_.keys, records_);

        Survey survey;
        if (Status status = surveyRecords(survey); !status.ok()) return status;
        // Most records to be written: a copy writes them faster, into a table of its own.
        if (survey.toWrite * kCopiedShare > records_) return copy();
        // An index whose key changes in many records is made anew rather than kept up to date.
        std::vector<const KeyDefinition*> toMake;
        for (size_t k = 0; k < layout_.keys.size(); ++k) {
            if (indexed_[k] && survey.changed[k] * kRewrittenShare <= records_) continue;
            if (indexed_[k]) {
                const std::string drop = "DROP INDEX " + indexName(*layout_.keys[k]);
                if (const int result = sqliteExecute(db_, drop.c_str()); result != SQLITE_OK) return fail(result);
            }
            toMake.push_back(layout_.keys[k]);
        }
        listed_ = survey.listed;
        plan(toMake, survey.toWrite);
        if (Status status = writeRecords(survey); !status.ok()) return status;
        return makeIndexes(toMake);
    }

    // The work, in steps: every record read once, `writes` records written, the indexes made.
    void plan(std::span<const KeyDefinition* const> indexes, int64_t writes) {
        total_ = records_ * kReadSteps + writes * kWriteSteps;
        for (const KeyDefinition* key : indexes) total_ += indexSteps(*key);
    }
    int64_t indexSteps(const KeyDefinition& key) const {
        return records_ * kIndexScanSteps + listed_[place(key)] * kIndexEntrySteps;
    }
    size_t place(const KeyDefinition& key) const {
        return static_cast<size_t>(std::find(layout_.keys.begin(), layout_.keys.end(), &key) - layout_.keys.begin());
    }

    struct Survey {
        std::vector<int64_t> changed;     // per key, the records whose columns of it differ
        std::vector<int64_t> listed;      // per key, the records it lists
        int64_t toWrite = 0;              // records with any key column that differs
        int64_t firstToWrite = 0;         // the lowest record number among them
        std::vector<int64_t> remembered;  // their numbers, while there are few
    };

    std::string selectWithColumns(const char* where) const {
        return "SELECT id, data" + eachKeyColumn(layout_, [](const std::string& c, const KeyPart&, int) { return c; }) +
               " FROM records" + where + " ORDER BY id";
    }

    // The record's stored key columns (from column 2 of `row` on) differ from those computed.
    bool differs(const SqliteStatement& row, std::vector<int64_t>* changed) const {
        bool any = false;
        int column = 2;
        for (size_t k = 0; k < layout_.keys.size(); ++k) {
            bool keyDiffers = false;
            for (size_t i = 0; i < layout_.keys[k]->parts.size(); ++i)
                if (!sameColumn(row, column++, columns_.value(k, i))) keyDiffers = true;
            if (keyDiffers && changed) ++(*changed)[k];
            any = any || keyDiffers;
        }
        return any;
    }

    Status surveyRecords(Survey& survey) {
        survey.changed.assign(layout_.keys.size(), 0);
        survey.listed.assign(layout_.keys.size(), 0);
        SqliteStatement rows(db_, selectWithColumns(""));
        if (!rows) return fail(rows.prepareResult());
        int64_t done = 0;
        int result;
        while ((result = rows.step()) == SQLITE_ROW) {
            const auto data = rows.columnBlob(1);
            if (data.size() != layout_.size) return Status::of(err::kFileDamaged);
            columns_.compute(data);
            for (size_t k = 0; k < layout_.keys.size(); ++k) survey.listed[k] += columns_.value(k, 0) != nullptr;
            if (differs(rows, &survey.changed)) {
                if (survey.toWrite++ == 0) survey.firstToWrite = rows.columnInt(0);
                if (survey.remembered.size() < kRememberedRows) survey.remembered.push_back(rows.columnInt(0));
            }
            if (++done % kRowsPerLook == 0 && !lookAround(done * kReadSteps)) return Status::of(err::kFileLocked);
        }
        progress_ = done * kReadSteps;
        return result == SQLITE_DONE ? Status{} : fail(result);
    }

    Status writeRecords(const Survey& survey) {
        if (survey.toWrite == 0) return {};
        std::string sets;
        int parameter = 0;
        for (const KeyDefinition* key : layout_.keys)
            for (size_t i = 0; i < key->parts.size(); ++i) {
                sets += (parameter ? ", " : "") + columnName(*key, i) + " = ?" + std::to_string(parameter + 1);
                ++parameter;
            }
        SqliteStatement update(db_, "UPDATE records SET " + sets + " WHERE id = ?" + std::to_string(parameter + 1));
        if (!update) return fail(update.prepareResult());
        int64_t written = 0;
        auto write = [&](int64_t id) {
            update.bind(columns_.bind(update, 1), id);
            const int result = update.step();
            update.reset();
            progress_ += kWriteSteps;
            if (++written % kRowsPerLook == 0 && !lookAround(progress_)) return SQLITE_INTERRUPT;
            return result == SQLITE_DONE ? SQLITE_OK : result;
        };

        const bool allRemembered = survey.remembered.size() == static_cast<size_t>(survey.toWrite);
        // Few records: each read again by its number. Many: the table read again from the first,
        // each written as it is met (writing the record a scan stands on is safe in SQLite).
        SqliteStatement rows(
            db_, allRemembered ? "SELECT id, data FROM records WHERE id = ?1" : selectWithColumns(" WHERE id >= ?1"));
        if (!rows) return fail(rows.prepareResult());
        int result = SQLITE_OK;
        if (allRemembered) {
            for (const int64_t id : survey.remembered) {
                rows.bind(1, id);
                if ((result = rows.step()) != SQLITE_ROW) break;
                columns_.compute(rows.columnBlob(1));
                rows.reset();
                if ((result = write(id)) != SQLITE_OK) break;
            }
            rows.reset();
            if (result == SQLITE_DONE) result = SQLITE_CORRUPT;  // a record gone within the transaction
        } else {
            rows.bind(1, survey.firstToWrite);
            while ((result = rows.step()) == SQLITE_ROW) {
                columns_.compute(rows.columnBlob(1));
                if (differs(rows, nullptr) && (result = write(rows.columnInt(0))) != SQLITE_OK) break;
            }
            if (result == SQLITE_DONE) result = SQLITE_OK;
        }
        if (result == SQLITE_INTERRUPT) return Status::of(err::kFileLocked);
        return result == SQLITE_OK ? Status{} : fail(result);
    }

    // While an index is made: its share of the work, told from the virtual machine's steps.
    struct IndexProgress {
        Rebuild* rebuild;
        int64_t from, steps, machineSteps;
        int64_t calls = 0;
    };
    static int onIndexSteps(void* context) {
        auto& at = *static_cast<IndexProgress*>(context);
        const int64_t ran = ++at.calls * kStepsPerCall;
        const int64_t done = at.machineSteps > 0 ? std::min(at.steps, at.steps * ran / at.machineSteps) : at.steps;
        return at.rebuild->lookAround(at.from + done) ? 0 : 1;
    }

    Status makeIndexes(std::span<const KeyDefinition* const> keys) {
        for (const KeyDefinition* key : keys) {
            const int64_t listed = listed_[place(*key)];
            IndexProgress at{this, progress_, indexSteps(*key),
                             records_ * kMachineStepsPerRecord + listed * kMachineStepsPerEntry};
            sqlite3_progress_handler(db_, kStepsPerCall, onIndexSteps, &at);
            const int result = sqliteExecute(db_, indexSql(*key).c_str());
            sqlite3_progress_handler(db_, 0, nullptr, nullptr);
            if (result != SQLITE_OK) return fail(result);
            progress_ += at.steps;
            rebuildProgress(progress_, total_);
        }
        return {};
    }

    // Copies the records into a table of the current shape, then swaps it in. The old table's
    // pages are freed without being overwritten first: what they held lives on in the new one.
    Status copy() {
        listed_.assign(layout_.keys.size(), records_);
        plan(layout_.keys, records_);
        total_ += progress_;  // after a look at every record, which found most to be written
        if (const int result = sqliteExecute(db_, "PRAGMA secure_delete = OFF"); result != SQLITE_OK)
            return fail(result);
        int64_t sequence = 0;
        {
            SqliteStatement select(db_, "SELECT seq FROM sqlite_sequence WHERE name = 'records'");
            if (select && select.step() == SQLITE_ROW) sequence = select.columnInt(0);
        }
        const std::string create =
            "DROP TABLE IF EXISTS records_rebuilt; " + recordsTableSql(layout_, "records_rebuilt");
        int result;
        if ((result = sqliteExecute(db_, create.c_str())) != SQLITE_OK) return fail(result);
        {
            // One statement copies every record, its key columns computed by a function of ours:
            // the records go from table to table without a step of ours each.
            if ((result = sqlite3_create_function(db_, "vandara_key_column", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                                  keyColumnFunction, nullptr, nullptr)) != SQLITE_OK)
                return fail(result);
            std::string columns;
            for (int place = 0; place < columnCount(); ++place)
                columns += ", vandara_key_column(data, " + std::to_string(place) + ")";
            const std::string copyAll =
                "INSERT INTO records_rebuilt SELECT id, data" + columns + " FROM records ORDER BY id";
            result = sqliteExecute(db_, copyAll.c_str());
            sqlite3_create_function(db_, "vandara_key_column", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
            if (damaged_) return Status::of(err::kFileDamaged);
            if (result != SQLITE_OK) return fail(result);
        }
        if ((result = sqliteExecute(db_, "DROP TABLE records; ALTER TABLE records_rebuilt RENAME TO records")) !=
            SQLITE_OK)
            return fail(result);
        if (Status status = makeIndexes(layout_.keys); !status.ok()) return status;

        // Record numbers are never handed out twice, even those of records deleted at the end.
        if ((result = sqliteExecute(db_, "DELETE FROM sqlite_sequence WHERE name = 'records'")) != SQLITE_OK)
            return fail(result);
        SqliteStatement keepSequence(db_,
                                     "INSERT INTO sqlite_sequence(name, seq) "
                                     "VALUES ('records', max(?1, (SELECT coalesce(max(id), 0) FROM records)))");
        if (!keepSequence) return Status::of(err::kFileDamaged);
        if ((result = keepSequence.run(sequence)) != SQLITE_DONE) return fail(result);
        return {};
    }

    int columnCount() const {
        int count = 0;
        for (const KeyDefinition* key : layout_.keys) count += static_cast<int>(key->parts.size());
        return count;
    }

    // vandara_key_column(data, n): key column n (table order) of the record, computed once a
    // record. Tells the progress and stops the copy when the program is asked to end.
    static void keyColumnFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
        auto& rebuild = *static_cast<Rebuild*>(sqlite3_user_data(context));
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0]));
        const auto size = static_cast<size_t>(sqlite3_value_bytes(arguments[0]));
        const int column = sqlite3_value_int(arguments[1]);
        if (size != rebuild.layout_.size) {
            rebuild.damaged_ = true;
            sqlite3_result_error_code(context, SQLITE_CORRUPT);
            return;
        }
        if (column == 0) {
            rebuild.columns_.compute({bytes, size});
            rebuild.progress_ += kReadSteps + kWriteSteps;
            if (++rebuild.copied_ % kRowsPerLook == 0 && !rebuild.lookAround(rebuild.progress_)) {
                sqlite3_result_error_code(context, SQLITE_INTERRUPT);
                return;
            }
        }
        const KeyComponent* value = rebuild.columns_.valueAt(column);
        if (!value)
            sqlite3_result_null(context);
        else if (const auto* number = std::get_if<int64_t>(value))
            sqlite3_result_int64(context, *number);
        else
            sqlite3_result_blob(context, std::get<std::string>(*value).data(),
                                static_cast<int>(std::get<std::string>(*value).size()), SQLITE_TRANSIENT);
    }

    sqlite3* const db_;
    const RecordLayout& layout_;
    KeyColumns columns_;
    std::vector<bool> indexed_;    // per key: its index is there, as defined
    std::vector<int64_t> listed_;  // per key: the records it lists, as far as known
    int64_t records_ = 0;
    int64_t total_ = 0, progress_ = 0;  // steps of work
    int64_t copied_ = 0;
    bool damaged_ = false;
};

}  // namespace

Status rebuildSqliteKeys(sqlite3* db, const RecordLayout& layout) {
    // Making an index sorts every record: in a file, not in memory as a savepoint's few pages are.
    sqliteExecute(db, "PRAGMA temp_store = DEFAULT");
    Status status;
    {
        SqliteTransaction transaction(db);
        int result = transaction.beginResult();
        if (result != SQLITE_OK) return sqliteStatus(result, db);
        status = Rebuild(db, layout).run();
        if (status.ok()) {
            SqliteStatement signature(db, "INSERT OR REPLACE INTO meta(name, value) VALUES ('keys', ?1)");
            if (!signature) return Status::of(err::kFileDamaged);
            if ((result = signature.run(layoutSignature(layout))) != SQLITE_DONE) return sqliteStatus(result, db);
            if ((result = transaction.commit()) != SQLITE_OK) return sqliteStatus(result, db);
        }
    }
    // The journal has grown by the whole rebuild: the file takes it in now and the journal is
    // cut back, rather than staying that large beside it.
    if (status.ok()) sqliteExecute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return status;
}

}  // namespace vandara::rt
