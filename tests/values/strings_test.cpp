// Blank-padded string helpers.
#include "values/strings.h"

#include <gtest/gtest.h>

namespace vandara::rt {
namespace {

// The shorter text counts as filled up with blanks, so trailing blanks make no difference, while
// leading blanks and letter case do.
TEST(Strings, ComparisonIgnoresTrailingBlanksOnly) {
    EXPECT_EQ(compareText("abc", "abc   "), 0);
    EXPECT_TRUE(sameText("abc", "abc   "));
    EXPECT_FALSE(sameText(" abc", "abc"));
    EXPECT_LT(compareText("abc", "abd"), 0);
    EXPECT_GT(compareText("b", "abc"), 0);
    // The shorter text is padded with blanks, so a byte below the blank sorts before it.
    EXPECT_GT(compareText("ab", "ab\x01"), 0);
    // The padding blank is compared with "c" and sorts before it.
    EXPECT_LT(compareText("ab", "abc"), 0);
    // Bytes compare unsigned: code page 437 letters sort after ASCII.
    EXPECT_GT(compareText("\x84", "z"), 0);
    EXPECT_FALSE(sameText("Smith", "SMITH"));
}

// A FixedString used as a condition is false when it holds nothing but blanks, the same rule as
// isBlank.
TEST(Strings, BlankIsFalse) {
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank("     "));
    EXPECT_FALSE(isBlank("  x "));
    EXPECT_FALSE(FixedString<5>("   "));
    EXPECT_TRUE(FixedString<5>(" a"));
}

// clip drops blanks at the end only, trim at both ends. pad and rightJustify both cut a text that
// is too long down to its first characters.
TEST(Strings, ClipTrimPadJustify) {
    EXPECT_EQ(clip("  ab  "), "  ab");
    EXPECT_EQ(trim("  ab  "), "ab");
    EXPECT_EQ(trim("    "), "");
    EXPECT_EQ(pad("ab", 5), "ab   ");
    EXPECT_EQ(pad("abcdef", 3), "abc");
    EXPECT_EQ(rightJustify("Ver. 0.91", 15), "      Ver. 0.91");
    EXPECT_EQ(rightJustify("abcdef", 3), "abc");
}

TEST(Strings, Centre) {
    struct Case {
        const char* text;
        size_t width;
        const char* centred;
    };
    const Case cases[] = {
        {"ab", 6, "  ab  "},
        {"ab", 5, "  ab "},  // an odd surplus puts the extra blank in front
        {"  ab   ", 5, "  ab "},
        {"abcdef", 4, "abcd"},
        {"", 3, "   "},
    };
    for (const Case& c : cases) EXPECT_EQ(center(c.text, c.width), c.centred) << c.text;
    EXPECT_EQ(center("New Item(s) in the Calendar of Events", 77),
              std::string(20, ' ') + "New Item(s) in the Calendar of Events" + std::string(20, ' '));
    // 77 - 14 leaves 63 blanks, 32 in front and 31 behind.
    EXPECT_EQ(center("No Items Found", 77), std::string(32, ' ') + "No Items Found" + std::string(31, ' '));
}

// Bytes above 127 stay as they are, even where the code page has a letter there.
TEST(Strings, UpperCaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(upper("Smith, j. 3rd"), "SMITH, J. 3RD");
    EXPECT_EQ(upper("\x84\xA4z"), "\x84\xA4Z");
}

// parseNumber wants the whole text to be one number, with blanks allowed around it but not inside.
// Blank text, a lone sign and a value too large for 64 bits give nullopt.
TEST(Strings, Numbers) {
    EXPECT_EQ(number(42), "42");
    EXPECT_EQ(number(-7), "-7");
    EXPECT_EQ(number(0), "0");
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"24", 24},   {"  30 ", 30}, {"-5", -5},          {"+5", 5},
        {"", std::nullopt}, {"   ", std::nullopt}, {"2 4", std::nullopt}, {"24x", std::nullopt},
        {"+-5", std::nullopt}, {"-", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

// leadingNumber has no failure result: without digits after an optional sign it gives 0, and a
// value that is too large stops at the nearest 64-bit limit.
TEST(Strings, LeadingNumbersReadUpToTheFirstNonDigit) {
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"2:", 2},   {"  38400 BPS", 38400}, {"-3x", -3}, {"+7,", 7}, {"x", 0}, {"", 0}, {"+-5", 0}, {"-", 0},
        {"99999999999999999999:", INT64_MAX}, {"-99999999999999999999", INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vandara::rt
