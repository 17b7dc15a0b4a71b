// iCalendar content lines: folding at 75 octets between UTF-8 characters, TEXT escapes, code page
// 437 glyphs, and the date forms.
#include <gtest/gtest.h>

#include "feeds/ical_lines.h"
#include "values/dates.h"

namespace vandara::sysop {
namespace {

std::string folded(std::string_view line) {
    std::string out;
    appendContentLine(out, line);
    return out;
}

TEST(IcalLines, FoldAt75OctetsWithoutSplittingACharacter) {
    const std::string a74(74, 'a'), a75(75, 'a');
    const std::string e = "\xC3\xA9";             // é, two octets
    const std::string block = "\xE2\x96\x88";     // █, three octets
    struct Case {
        std::string line, out;
    };
    const Case cases[] = {
        {"", "\r\n"},
        {a75, a75 + "\r\n"},
        {a75 + "b", a75 + "\r\n b\r\n"},
        // Continuation lines hold 74 octets after their blank.
        {a75 + a74 + "c", a75 + "\r\n " + a74 + "\r\n c\r\n"},
        // A character that would reach past octet 75 goes to the next line whole.
        {a74 + e, a74 + "\r\n " + e + "\r\n"},
        {a74 + block + "z", a74 + "\r\n " + block + "z\r\n"},
        {std::string(73, 'a') + block, std::string(73, 'a') + "\r\n " + block + "\r\n"},
        {std::string(72, 'a') + block, std::string(72, 'a') + block + "\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(folded(c.line), c.out) << c.line.size() << " octets";
}

TEST(IcalLines, TextValuesAreEscapedAndTurnedIntoUtf8) {
    struct Case {
        std::string cp437, out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a,b;c\\d", "a\\,b\\;c\\\\d"},
        {"\\n stays two characters", "\\\\n stays two characters"},
        {"Caf\x82 \x9B" "5 \xE1", "Caf\xC3\xA9 \xC2\xA2" "5 \xC3\x9F"},
        // The PC's pictures for its control bytes, the house, and byte 0 as the blank it shows.
        {std::string("\x01\x0A\x7F\x00!", 5), "\xE2\x98\xBA\xE2\x97\x99\xE2\x8C\x82 !"},
        {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendIcalText(out, c.cp437);
        EXPECT_EQ(out, c.out);
    }
    std::string out;
    appendIcalUtf8Text(out, "Caf\xC3\xA9, Bar; \\");
    EXPECT_EQ(out, "Caf\xC3\xA9\\, Bar\\; \\\\");
}

TEST(IcalLines, DateForms) {
    EXPECT_EQ(icalDate(rt::DATE(3, 5, 1993)), "19930305");
    EXPECT_EQ(icalDate(rt::DATE(12, 31, 2099)), "20991231");
    EXPECT_EQ(secondsOfDayNumber(rt::DATE(1, 1, 1970)), 0);
    EXPECT_EQ(secondsOfDayNumber(rt::DATE(1, 2, 1970)), 86400);
    EXPECT_EQ(icalLocalTime(secondsOfDayNumber(rt::DATE(3, 5, 1993)) + 18 * 3600 + 5 * 60 + 9), "19930305T180509");
    EXPECT_EQ(icalLocalTime(-1), "19691231T235959");
    EXPECT_EQ(icalUtcTime(1774000800), "20260320T100000Z");
}

}  // namespace
}  // namespace vandara::sysop
