// The signature that records a layout's key definitions in each file.
#include "runtime/record_file_layout.h"

namespace vandara::rt {

std::string layoutSignature(const RecordLayout& layout) {
    static constexpr const char* typeNames[] = {"S", "B", "W", "L"};
    std::string text(layout.kind);
    text.append(";").append(std::to_string(layout.size));
    for (const KeyDefinition* key : layout.keys) {
        text.append(";").append(key->name).append(key->unique ? ",unique" : ",dup");
        text.append(key->caseInsensitive ? ",nocase" : "").append(key->skipBlank ? ",skipblank" : "");
        for (const KeyPart& part : key->parts) {
            text.append(":").append(typeNames[static_cast<int>(part.type)]).append(std::to_string(part.offset));
            text.append(".").append(std::to_string(part.width));
        }
    }
    return text;
}

}  // namespace vandara::rt
