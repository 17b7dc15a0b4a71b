// Table and index definitions of the SQLite record files.
#include "storage/sqlite_schema.h"

#include "storage/record_file_columns.h"

namespace vandara::rt {

// Builds the SQL for the records table, its inserts and its key indexes from one layout, so that
// columns and parameters keep the same order. The rebuild compares an index's stored SQL with this
// text exactly: a mere change of wording makes it drop and remake the index.
std::string indexName(const KeyDefinition& key) { return "key_" + std::string(key.name); }

// BLOB values compare byte by byte, with no collation.
std::string_view columnType(const KeyPart& part) { return part.type == FieldType::String ? "BLOB" : "INTEGER"; }

std::string recordsTableSql(const RecordLayout& layout, std::string_view table) {
    // The rebuild looks for AUTOINCREMENT in the stored SQL and copies a table that lacks it.
    return "CREATE TABLE " + std::string(table) + "(id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL" +
           eachKeyColumn(layout, [](const std::string& column, const KeyPart& part,
                                    int) { return column + " " + std::string(columnType(part)); }) +
           ")";
}

std::string insertSql(const RecordLayout& layout, std::string_view table, bool withId) {
    // Key columns follow the fixed parameters: place 0 is ?3 with an id, ?2 without.
    const int first = withId ? 3 : 2;
    return "INSERT INTO " + std::string(table) + (withId ? "(id, data" : "(data") +
           eachKeyColumn(layout, [](const std::string& column, const KeyPart&, int) { return column; }) +
           (withId ? ") VALUES (?1, ?2" : ") VALUES (?1") +
           eachKeyColumn(layout, [first](const std::string&, const KeyPart&,
                                         int place) { return "?" + std::to_string(first + place); }) +
           ")";
}

std::string indexSql(const KeyDefinition& key) {
    std::string sql = std::string("CREATE ") + (key.unique ? "UNIQUE " : "") + "INDEX " + indexName(key) +
                      " ON records(" + keyColumns(key) + ")";
    // A record the key leaves out has null in all its parts, so testing the first is enough.
    if (!key.listsEveryRecord()) sql += " WHERE " + columnName(key, 0) + " IS NOT NULL";
    return sql;
}

}  // namespace vandara::rt
