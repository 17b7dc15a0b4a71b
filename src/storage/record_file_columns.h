// How a record file's keys become columns and indexes of an SQL table, the same in every engine:
// a record is its number ("id") and its packed bytes ("data"), then each key's components as
// derived columns, left empty (NULL) where the key does not list the record.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/record_file_keys.h"
#include "storage/record_file_layout.h"

namespace vandara::rt {

// "DateTimeKey_1": the column of a key's component, counted from 1.
std::string columnName(const KeyDefinition& key, size_t part);
// The key's columns, comma-separated, each followed by `suffix` (" DESC").
std::string keyColumns(const KeyDefinition& key, std::string_view suffix = {});
// Every key column of the layout in table order, each as `write` gives it (from the column's
// name, its part and its place counted from 0) after a comma: ", DateKey_1 INTEGER, NameKey_1
// BLOB"; empty for a layout without keys.
template <typename Write>
std::string eachKeyColumn(const RecordLayout& layout, Write&& write) {
    std::string text;
    int place = 0;
    for (const KeyDefinition* key : layout.keys)
        for (size_t i = 0; i < key->parts.size(); ++i)
            text += ", " + write(columnName(*key, i), key->parts[i], place++);
    return text;
}
// id, data, then every key's columns in the order of the layout's keys.
std::vector<std::string> expectedColumns(const RecordLayout& layout);
// Key names become column names; they are constants of the program, never data.
void requirePlainIdentifiers(const RecordLayout& layout);

// Every key column of a record in table order: its value, or null where the key does not list it.
template <typename Visit>
void forEachKeyColumn(const RecordLayout& layout, std::span<const unsigned char> record, Visit&& visit) {
    for (const KeyDefinition* key : layout.keys) {
        const std::optional<KeyValue> value = listedKeyValue(*key, record);
        for (size_t i = 0; i < key->parts.size(); ++i) visit(value ? &(*value)[i] : nullptr);
    }
}

}  // namespace vandara::rt
