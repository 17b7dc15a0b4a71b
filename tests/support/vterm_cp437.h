// Code page 437 glyphs for the caller's terminal played by libvterm, which knows only Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vandara::test {

// The glyph of a character byte as a caller's PC-font terminal shows it. Bytes below 0x7F are
// their ASCII selves (controls included: they act, they are not drawn); 0x7F is the house.
char32_t cp437Glyph(uint8_t byte);

// The character byte of a glyph, or -1 when code page 437 has none: the PC's pictures of its
// control bytes (a UTF-8 caller's terminal, the local console) give those bytes.
int cp437FromGlyph(char32_t glyph);

// Code page 437 bytes as UTF-8 text, each byte through cp437Glyph.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace vandara::test
