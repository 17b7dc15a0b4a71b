// Fuzzes the reading of vandara.conf with whatever a sysop's editor or a broken disk may leave in
// it: settings or a message naming the line, never both; only settings of the table, each with a
// value its check takes; no control character in a message for the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/settings.h"

namespace {
bool plainText(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

const vandara::platform::KnownSetting* known(std::string_view name) {
    for (const auto& s : vandara::platform::knownSettings())
        if (s.name == name) return &s;
    return nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reading = vandara::platform::readSettingsText(text, "vandara.conf");
    if (reading.error) {
        REQUIRE(reading.settings.empty());
        REQUIRE(reading.error->starts_with("vandara.conf line "));
        REQUIRE(plainText(*reading.error));
        return 0;
    }
    for (const auto& [name, value] : reading.settings) {
        const auto* setting = known(name);
        REQUIRE(setting != nullptr);
        REQUIRE(!value.empty() && value.find('\n') == std::string::npos);
        REQUIRE(!setting->check(value));
    }
    return 0;
}
