// Key values from record bytes.
#include "storage/record_file_keys.h"
#include "values/strings.h"

#include <algorithm>

namespace vandara::rt {

namespace {
int64_t littleEndianSigned(const unsigned char* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    return static_cast<int64_t>((value ^ sign) - sign);  // sign-extends from `width` bytes
}

void setComponent(const KeyDefinition& key, const KeyPart& part, std::span<const unsigned char> record,
                  KeyComponent& out) {
    const unsigned char* bytes = record.data() + part.offset;
    switch (part.type) {
        case FieldType::Byte: out = int64_t{bytes[0]}; return;
        case FieldType::Short:
        case FieldType::Long: out = littleEndianSigned(bytes, part.width); return;
        case FieldType::String: break;
    }
    if (!std::holds_alternative<std::string>(out)) out = std::string();
    std::string& text = std::get<std::string>(out);
    text.assign(reinterpret_cast<const char*>(bytes), part.width);
    if (key.caseInsensitive) text = upper(text);
}

bool isBlankComponent(const KeyComponent& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) return *number == 0;
    return isBlank(std::get<std::string>(value));
}

// The condition's field holds its value, blank-padded to the field's width.
bool heldValue(const KeyCondition& condition, std::span<const unsigned char> record) {
    const std::string_view field(reinterpret_cast<const char*>(record.data()) + condition.field.offset,
                                 condition.field.width);
    const std::string_view value = condition.unlistedValue.substr(0, field.size());
    return field.substr(0, value.size()) == value &&
           field.find_first_not_of(' ', value.size()) == std::string_view::npos;
}
}  // namespace

void keyComponentsInto(const KeyDefinition& key, std::span<const unsigned char> record, KeyValue& value) {
    value.resize(key.parts.size());
    for (size_t i = 0; i < key.parts.size(); ++i) setComponent(key, key.parts[i], record, value[i]);
}

KeyValue keyComponents(const KeyDefinition& key, std::span<const unsigned char> record) {
    KeyValue value;
    keyComponentsInto(key, record, value);
    return value;
}

std::optional<KeyValue> listedKeyValue(const KeyDefinition& key, std::span<const unsigned char> record) {
    if (key.listedUnless && heldValue(*key.listedUnless, record)) return std::nullopt;
    KeyValue value = keyComponents(key, record);
    if (key.skipBlank && std::all_of(value.begin(), value.end(), isBlankComponent)) return std::nullopt;
    return value;
}

}  // namespace vandara::rt
