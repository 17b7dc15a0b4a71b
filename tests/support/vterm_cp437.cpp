// The caller's terminal is fed controls as they are and the code page's glyphs for the rest.
#include "support/vterm_cp437.h"

#include "platform/cp437.h"

namespace vandara::test {

char32_t cp437Glyph(uint8_t byte) { return byte < 0x7F ? char32_t{byte} : platform::cp437ToUnicode(byte); }

int cp437FromGlyph(char32_t glyph) {
    if (glyph < 0x7F) return static_cast<int>(glyph);
    const auto byte = platform::unicodeToCp437(glyph);
    return byte ? *byte : -1;
}

std::string cp437ToUtf8(std::string_view bytes) {
    std::string out;
    for (unsigned char byte : bytes) platform::appendUtf8(out, cp437Glyph(byte));
    return out;
}

}  // namespace vandara::test
