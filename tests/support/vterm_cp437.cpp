// Code page 437, the upper half and the house glyph of 0x7F.
#include "support/vterm_cp437.h"

#include <algorithm>
#include <array>

namespace vandara::test {

namespace {

constexpr std::array<char16_t, 129> kUpperHalf = {
    u'\u2302',  // 0x7F
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};

void appendUtf8(std::string& out, char32_t glyph) {
    if (glyph < 0x80) {
        out += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
        out += static_cast<char>(0xC0 | (glyph >> 6));
        out += static_cast<char>(0x80 | (glyph & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (glyph >> 12));
        out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (glyph & 0x3F));
    }
}

}  // namespace

char32_t cp437Glyph(uint8_t byte) { return byte < 0x7F ? byte : kUpperHalf[byte - 0x7F]; }

int cp437FromGlyph(char32_t glyph) {
    if (glyph < 0x7F) return static_cast<int>(glyph);
    const auto* found = std::find(kUpperHalf.begin(), kUpperHalf.end(), glyph);
    return found == kUpperHalf.end() ? -1 : static_cast<int>(found - kUpperHalf.begin()) + 0x7F;
}

}  // namespace vandara::test

namespace vandara::test {

std::string cp437ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (unsigned char byte : bytes) appendUtf8(text, cp437Glyph(byte));
    return text;
}

}  // namespace vandara::test
