// The signature that records a layout's key definitions in each file.
#include "storage/record_file_layout.h"

namespace vandara::rt {

namespace {
// Builds the text by which a stored file is matched to the program's key definitions: record kind
// and size, then each key with its marks, parts and condition. SqliteEngine::checkKeys compares it
// whole, so any change of wording or order here makes existing files ask for a rebuild. The
// letters are indexed by FieldType's values and must follow its order.
constexpr const char* typeNames[] = {"S", "B", "W", "L"};

std::string partText(const KeyPart& part) {
    std::string text(typeNames[static_cast<int>(part.type)]);
    text.append(std::to_string(part.offset)).append(".").append(std::to_string(part.width));
    return text;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // Without the unsigned cast, a byte above 7F could become a negative index.
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}
}  // namespace

std::string layoutSignature(const RecordLayout& layout) {
    std::string text(layout.kind);
    text.append(";").append(std::to_string(layout.size));
    for (const KeyDefinition* key : layout.keys) {
        text.append(";").append(key->name).append(key->unique ? ",unique" : ",dup");
        text.append(key->caseInsensitive ? ",nocase" : "").append(key->skipBlank ? ",skipblank" : "");
        for (const KeyPart& part : key->parts) text.append(":").append(partText(part));
        // The value is written in hex so its bytes cannot be mistaken for separators: "A;" becomes
        // 413b.
        if (const auto& condition = key->listedUnless)
            text.append(",unless:")
                .append(partText(condition->field))
                .append("=")
                .append(hex(condition->unlistedValue));
    }
    return text;
}

}  // namespace vandara::rt
