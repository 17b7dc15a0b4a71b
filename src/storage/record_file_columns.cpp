// Column names of the keys, shared by the engines.
#include "storage/record_file_columns.h"

#include <algorithm>
#include <stdexcept>

namespace vandara::rt {

// `part` counts from 0 but the name from 1, so part 0 of DateKey gives DateKey_1.
std::string columnName(const KeyDefinition& key, size_t part) {
    return std::string(key.name) + "_" + std::to_string(part + 1);
}

// The suffix goes on every column because SQL applies DESC to one column at a time: "K_1 DESC, K_2
// DESC".
std::string keyColumns(const KeyDefinition& key, std::string_view suffix) {
    std::string text;
    for (size_t i = 0; i < key.parts.size(); ++i) text += (i ? ", " : "") + columnName(key, i) + std::string(suffix);
    return text;
}

// Nests its loops as eachKeyColumn and forEachKeyColumn do, so names, definitions and values line
// up by place.
std::vector<std::string> expectedColumns(const RecordLayout& layout) {
    std::vector<std::string> columns{"id", "data"};
    for (const KeyDefinition* key : layout.keys)
        for (size_t i = 0; i < key->parts.size(); ++i) columns.push_back(columnName(*key, i));
    return columns;
}

void requirePlainIdentifiers(const RecordLayout& layout) {
    for (const KeyDefinition* key : layout.keys) {
        // The empty test is needed because all_of is true for an empty name.
        const bool plain = !key->name.empty() && std::all_of(key->name.begin(), key->name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (!plain || key->parts.empty()) throw std::logic_error("record key needs a plain name and parts");
    }
}

}  // namespace vandara::rt
