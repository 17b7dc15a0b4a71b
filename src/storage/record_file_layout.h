// What a record file holds: the size of its packed record and its keys, each a list of fields of
// that record with its marks. Layouts are constants of the program, built at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vandara::rt {

// The stored form of a key component: STRING(n), BYTE, SHORT or LONG (little-endian, signed).
enum class FieldType : uint8_t { String, Byte, Short, Long };

struct KeyPart {
    uint16_t offset;  // in the packed record
    uint16_t width;   // bytes; for numbers 1, 2 or 4
    FieldType type;
};

// A key of some records only: those whose string field does not hold the value (its bytes,
// blank-padded to the field's width). A record is listed again as soon as the field changes.
struct KeyCondition {
    KeyPart field;
    std::string_view unlistedValue;
};

struct KeyDefinition {
    std::string_view name;  // a plain identifier (letters, digits, underscore): it names columns
    std::span<const KeyPart> parts;
    bool unique = false;                       // an equal value is refused (error 40)
    bool caseInsensitive = false;              // string components compare upper-cased
    bool skipBlank = false;                    // records whose components are all blank or zero are not listed
    std::optional<KeyCondition> listedUnless;  // records holding its value are not listed

    constexpr KeyDefinition(std::string_view keyName, std::span<const KeyPart> keyParts, bool isUnique = false,
                            bool isCaseInsensitive = false, bool skipsBlank = false,
                            std::optional<KeyCondition> condition = std::nullopt)
        : name(keyName),
          parts(keyParts),
          unique(isUnique),
          caseInsensitive(isCaseInsensitive),
          skipBlank(skipsBlank),
          listedUnless(condition) {}

    // False when some records may be left out of the key (blank entries skipped, or a condition).
    constexpr bool listsEveryRecord() const { return !skipBlank && !listedUnless; }
};

struct RecordLayout {
    std::string_view kind;  // "ITEMS", "USERS", ...: a file of another kind is refused at open
    size_t size;            // bytes of the packed record
    std::span<const KeyDefinition* const> keys;
};

// A text that changes whenever the record size or any key definition changes; stored in each file
// so that a file built for other keys asks for its keys to be rebuilt.
std::string layoutSignature(const RecordLayout& layout);

}  // namespace vandara::rt
