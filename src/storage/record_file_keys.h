// Key values computed from the bytes of a record, as every engine stores and orders them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "storage/record_file_layout.h"

namespace vandara::rt {

// One component: the full-width bytes of a string (upper-cased for a case-insensitive key), or a
// signed number. Strings order by their bytes as unsigned characters, numbers as signed numbers.
using KeyComponent = std::variant<int64_t, std::string>;
using KeyValue = std::vector<KeyComponent>;

// The key's components as they stand in the record, whether blank or not.
KeyValue keyComponents(const KeyDefinition& key, std::span<const unsigned char> record);
// The same into `value`, reusing its room: a walk computes one a step.
void keyComponentsInto(const KeyDefinition& key, std::span<const unsigned char> record, KeyValue& value);

// The components put back into the key's fields of a record; a string goes in as the key holds
// it (upper-cased, for a case-insensitive key).
void putKeyComponents(const KeyDefinition& key, const KeyValue& value, std::span<unsigned char> record);

// The value the key lists the record under; nothing when the key skips blank entries and every
// component is blank or zero, or when the record holds the value of the key's condition.
std::optional<KeyValue> listedKeyValue(const KeyDefinition& key, std::span<const unsigned char> record);
// The same into `value`, reusing its room; false (and `value` unspecified) when it lists nothing.
bool listedKeyValueInto(const KeyDefinition& key, std::span<const unsigned char> record, KeyValue& value);

}  // namespace vandara::rt
