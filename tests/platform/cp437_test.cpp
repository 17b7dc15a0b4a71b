// Code page 437 glyphs and the way back.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace vandara::platform {
namespace {

TEST(Cp437, GlyphsOfEachRange) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x03, 0x2665}, {0x0F, 0x263C}, {0x10, 0x25BA},
        {0x1A, 0x2192}, {0x1F, 0x25BC}, {0x20, U' '},   {0x41, U'A'},   {0x7E, U'~'},
        {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9B, 0x00A2}, {0x9E, 0x20A7},
        {0xA8, 0x00BF}, {0xB0, 0x2591}, {0xB2, 0x2593}, {0xB3, 0x2502}, {0xC4, 0x2500},
        {0xC9, 0x2554}, {0xCD, 0x2550}, {0xCE, 0x256C}, {0xDA, 0x250C}, {0xDB, 0x2588},
        {0xDF, 0x2580}, {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xEC, 0x221E},
        {0xF1, 0x00B1}, {0xF8, 0x00B0}, {0xFB, 0x221A}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << "byte 0x" << std::hex << int{c.byte};
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
    for (int b = 0; b < 256; ++b) {
        const auto back = unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b)));
        ASSERT_TRUE(back.has_value()) << "byte " << b;
        EXPECT_EQ(*back, b);
    }
}

TEST(Cp437, CodePointsItLacksHaveNoByte) {
    for (char32_t cp : {char32_t{0x01}, char32_t{0x1B}, char32_t{0x7F}, char32_t{0x20AC}, char32_t{0x00C0}, char32_t{0x4E2D}})
        EXPECT_FALSE(unicodeToCp437(cp).has_value()) << "U+" << std::hex << uint32_t{cp};
}

TEST(Cp437, Utf8OfAFrameAndText) {
    EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
    EXPECT_EQ(cp437ToUtf8("Caf\x82 \xB0\xDB"), "Caf\u00E9 \u2591\u2588");
    EXPECT_EQ(cp437ToUtf8(std::string_view("\x00\x01", 2)), std::string("\x00", 1) + "\u263A");
}

TEST(Cp437, Utf8EncodingAtEachLength) {
    struct Case {
        char32_t cp;
        std::string utf8;
    } cases[] = {
        {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, c.utf8) << "U+" << std::hex << uint32_t{c.cp};
    }
}

}  // namespace
}  // namespace vandara::platform
