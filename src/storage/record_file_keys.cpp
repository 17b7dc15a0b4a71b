// Key values from record bytes.
#include "storage/record_file_keys.h"
#include "values/strings.h"

#include <algorithm>

namespace vandara::rt {

namespace {
// Converts between the packed bytes of a record and the typed components of a key. Reading goes
// through keyComponentsInto, which sizes the value and has setComponent fill one slot per part;
// listedKeyValueInto wraps that with the two tests that can leave a record out. putKeyComponents
// goes the other way. Offsets and widths come from the key definition unchecked, so the record
// must span every part.
int64_t littleEndianSigned(const unsigned char* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    // For width 2 and bytes FE FF, value is 0xFFFE and sign 0x8000: the XOR gives 0x7FFE, and
    // subtracting 0x8000 gives -2. Width must be 1 to 8.
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    return static_cast<int64_t>((value ^ sign) - sign);  // sign-extends from `width` bytes
}

void setComponent(const KeyDefinition& key, const KeyPart& part, std::span<const unsigned char> record,
                  KeyComponent& out) {
    const unsigned char* bytes = record.data() + part.offset;
    switch (part.type) {
        // A byte is taken as unsigned: FF gives 255, not -1.
        case FieldType::Byte: out = int64_t{bytes[0]}; return;
        case FieldType::Short:
        case FieldType::Long: out = littleEndianSigned(bytes, part.width); return;
        case FieldType::String: break;
    }
    // A component that already is a string is kept, so assign can reuse its buffer when a walk
    // passes the same value again.
    if (!std::holds_alternative<std::string>(out)) out = std::string();
    std::string& text = std::get<std::string>(out);
    text.assign(reinterpret_cast<const char*>(bytes), part.width);
    if (key.caseInsensitive)
        for (char& c : text) c = upper(c);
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
    // With width 5 and value "NO", a field of "NO" and three blanks matches, but "NOT" and two
    // blanks does not.
    return field.substr(0, value.size()) == value &&
           field.find_first_not_of(' ', value.size()) == std::string_view::npos;
}
}  // namespace

void keyComponentsInto(const KeyDefinition& key, std::span<const unsigned char> record, KeyValue& value) {
    value.resize(key.parts.size());
    for (size_t i = 0; i < key.parts.size(); ++i) setComponent(key, key.parts[i], record, value[i]);
}

void putKeyComponents(const KeyDefinition& key, const KeyValue& value, std::span<unsigned char> record) {
    for (size_t i = 0; i < key.parts.size() && i < value.size(); ++i) {
        const KeyPart& part = key.parts[i];
        unsigned char* bytes = record.data() + part.offset;
        if (const auto* number = std::get_if<int64_t>(&value[i])) {
            // Low byte first, mirroring littleEndianSigned; bytes beyond the width are dropped.
            for (size_t b = 0; b < part.width; ++b)
                bytes[b] = static_cast<unsigned char>(static_cast<uint64_t>(*number) >> (8 * b));
        } else {
            const std::string& text = std::get<std::string>(value[i]);
            // Blanks go in first, so a text shorter than the field leaves no old bytes behind it;
            // a longer one is cut.
            std::fill_n(bytes, part.width, static_cast<unsigned char>(' '));
            std::copy_n(text.begin(), std::min<size_t>(text.size(), part.width), bytes);
        }
    }
}

KeyValue keyComponents(const KeyDefinition& key, std::span<const unsigned char> record) {
    KeyValue value;
    keyComponentsInto(key, record, value);
    return value;
}

bool listedKeyValueInto(const KeyDefinition& key, std::span<const unsigned char> record, KeyValue& value) {
    if (key.listedUnless && heldValue(*key.listedUnless, record)) return false;
    keyComponentsInto(key, record, value);
    // One component that is neither blank nor zero is enough to list the record.
    return !key.skipBlank || !std::all_of(value.begin(), value.end(), isBlankComponent);
}

std::optional<KeyValue> listedKeyValue(const KeyDefinition& key, std::span<const unsigned char> record) {
    KeyValue value;
    if (!listedKeyValueInto(key, record, value)) return std::nullopt;
    return value;
}

}  // namespace vandara::rt
