// The SQL that makes a record file's table and its key indexes in an SQLite file: one place, for
// the engine that creates and checks files and for the key rebuild.
#pragma once

#include <string>
#include <string_view>

#include "storage/record_file_layout.h"

namespace vandara::rt {

// "key_DateTimeKey"
std::string indexName(const KeyDefinition& key);
// CREATE TABLE of the records: id, data, then every key column (strings as BLOB, numbers INTEGER).
std::string recordsTableSql(const RecordLayout& layout, std::string_view table);
// The declared type of a key part's column.
std::string_view columnType(const KeyPart& part);
// An insert of a record's number (withId) or not, its bytes and its key columns, in that order.
std::string insertSql(const RecordLayout& layout, std::string_view table, bool withId);
// CREATE INDEX of a key on the records; a key that leaves records out indexes only those it lists.
std::string indexSql(const KeyDefinition& key);

}  // namespace vandara::rt
