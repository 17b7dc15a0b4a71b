// The signature that records a layout's key definitions in each file.
#include "runtime/record_file_layout.h"

namespace vandara::rt {

std::string layoutSignature(const RecordLayout& layout) {
    static constexpr const char* typeNames[] = {"S", "B", "W", "L"};
    std::string text = std::string(layout.kind) + ";" + std::to_string(layout.size);
    for (const KeyDefinition* key : layout.keys) {
        text += ";" + std::string(key->name) + (key->unique ? ",unique" : ",dup") +
                (key->caseInsensitive ? ",nocase" : "") + (key->skipBlank ? ",skipblank" : "");
        for (const KeyPart& part : key->parts)
            text += ":" + std::string(typeNames[static_cast<int>(part.type)]) + std::to_string(part.offset) + "." +
                    std::to_string(part.width);
    }
    return text;
}

}  // namespace vandara::rt
