// Reading other calendars' files, without the data files: their text in code page 437 and wrapped
// to the text's lines; the lines the file is made of, folded or not, with the numbers a sysop
// finds them by; and the occurrences of recurring events within the days asked for.
#include <gtest/gtest.h>

#include "feeds/ical_reader.h"
#include "feeds/imported_text.h"
#include "support/scoped_zone.h"
#include "values/dates.h"
#include "values/times.h"

namespace vandara::sysop {
namespace {

// Text that code page 437 can't show is replaced or dropped, and nothing is refused. A character
// without a glyph gives one question mark whatever its length in octets, and each octet that is
// not UTF-8 gives one of its own. Tab, CR and LF each become one blank, so a CR LF leaves two.
TEST(ImportedText, CharactersOfOtherCalendarsInCodePage437) {
    struct Case {
        const char* utf8;
        const char* cp437;
    };
    // Some literals are split after a hex escape because the character that follows is itself a
    // hex digit: "\x93" "5" written as one would be read as a single, longer escape.
    const Case cases[] = {
        {"Caf\xC3\xA9 \xC2\xBD \xE2\x96\x91\xE2\x95\x90", "Caf\x82 \xAB \xB0\xCD"},  // é ½ ░ ═
        {"\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99", "\"Quoted\" 'single'"},
        {"9\xE2\x80\x93" "5 \xE2\x80\x94 more\xE2\x80\xA6", "9-5 - more..."},
        {"\xE2\x82\xAC" "5 \xE2\x80\xA2 a\xC2\xA0" "b", "EUR5 \xF9 a b"},
        {"e\xCC\x81t\xC3\xA9", "et\x82"},                         // a combining accent is left out
        {"\xE2\x98\xBA \xE2\x86\x90 \xE2\x8C\x82", "? ? ?"},    // the PC's pictures of control bytes
        {"\xF0\x9F\x8E\x89 \xE4\xB8\xAD", "? ?"},               // no glyph of code page 437
        {"\xFF\xC3 bad", "?? bad"},                             // no UTF-8
        {"tab\there\r\nline", "tab here  line"},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437OfUtf8(c.utf8), c.cp437) << c.utf8;
    // A description is cut at 70 characters without regard to words: of the 84 given here the last
    // ten x and the tail are lost.
    EXPECT_EQ(importedDesc(std::string(80, 'x') + "tail"), std::string(70, 'x'));
}

TEST(ImportedText, TextIsWrappedAtBlanksToTheTextsLines) {
    const std::string seventy(70, 'a');
    struct Case {
        const char* what;
        std::string utf8;
        std::vector<std::string> lines;
    };
    // The break falls at the last blank that lets the line fit in 70 characters, and that blank is
    // dropped. "word " and 64 b make 69, the blank after them is the 70th, so "end" starts the
    // next line.
    const Case cases[] = {
        {"short lines as they are, blank ones kept", "One\n\n  indented\r\nlast", {"One", "", "  indented", "last"}},
        {"a full line stays one", seventy, {seventy}},
        {"a blank at the edge", seventy + " next", {seventy, "next"}},
        {"at the last blank before the edge", "word " + std::string(64, 'b') + " end",
         {"word " + std::string(64, 'b'), "end"}},
        {"a word longer than a line is cut", std::string(150, 'c'),
         {std::string(70, 'c'), std::string(70, 'c'), std::string(10, 'c')}},
        {"blanks at a line's end go", "end   \nnext", {"end", "next"}},
        {"a character of two bytes counts as one", std::string(35, 'd') + " " + [] {
             // Forty accents are 80 octets but 40 characters. A wrap that counted octets would cut
             // this word at 70 instead of leaving it whole on the second line.
             std::string accents;
             for (int k = 0; k < 40; ++k) accents += "\xC3\xA9";
             return accents;
         }(),
         {std::string(35, 'd'), std::string(40, '\x82')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLines text = importedText(c.utf8);
        std::vector<std::string> got;
        // Lines the text doesn't fill read as empty, so empty ones are taken off the end before
        // comparing. Blank lines between others stay and must match.
        for (const auto& line : text) got.push_back(line.str());
        while (!got.empty() && got.back().empty()) got.pop_back();
        EXPECT_EQ(got, c.lines);
    }
    std::string many;
    for (int k = 1; k <= 90; ++k) many += "Line " + std::to_string(k) + "\n";
    // Ten lines more than the text holds. Index 79 is its last line and must still be the
    // eightieth of the input.
    const TextLines text = importedText(many);
    EXPECT_EQ(text[79].str(), "Line 80") << "the text keeps its 80 lines";
}

// The body is put in as it is, so it has to bring whole components and end with a line end, or
// END:VCALENDAR would run on from its last line.
std::string calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n"; }

// Gives each occurrence as date, time and key, such as "03/24/26 20:00 20260324T190000Z". A time
// of 0 is left out, which is how all-day events read: "03/20/26 20260320".
std::vector<std::string> startsOf(const IcalReading& reading) {
    std::vector<std::string> starts;
    for (const IcalOccurrence& o : reading.occurrences)
        starts.push_back(rt::mmddyy(o.date) + (o.time ? " " + rt::hhmm(o.time) : "") + " " + o.key);
    return starts;
}

TEST(IcalReader, LinesAreUnfoldedAndCountedWhateverTheyEndWith) {
    const test::ScopedZone zone("Europe/Berlin");
    // CR LF, LF alone and CR alone, a folded summary, a UTF-8 mark, a blank line.
    const std::string text = "\xEF\xBB\xBF" "BEGIN:VCALENDAR\nVERSION:2.0\rBEGIN:VEVENT\r\nUID:a\r\n"
                             "DTSTART:20260401T100000\r\nSUMMARY:Folded\r\n  over\r\n\t three lines\r\n\r\n"
                             "DESCRIPTION:One\\nTwo\\, three\r\nX-ANYTHING;X-PARAM=1:passed over\r\n"
                             "NEW-THING:a property another program knows\r\nBEGIN:X-PART\r\nX:1\r\nEND:X-PART\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const IcalReading reading = readIcal(text, rt::DATE(1, 1, 2026), rt::DATE(12, 31, 2026));
    ASSERT_FALSE(reading.failure) << reading.failure->text();
    // An assertion that ends the test, since the next line takes the first occurrence.
    ASSERT_EQ(reading.occurrences.size(), 1u);
    const IcalOccurrence& event = reading.occurrences[0];
    EXPECT_EQ(event.uid, "a");
    // An event that doesn't recur has an empty key; the occurrences of a rule are told apart by
    // theirs.
    EXPECT_EQ(event.key, "");
    EXPECT_EQ(event.line, 3);
    // Unfolding takes away the line end and just one blank or tab. The second blank on each
    // continuation line belongs to the text and separates the words.
    EXPECT_EQ(event.summary, "Folded over three lines");
    EXPECT_EQ(event.description, "One\nTwo, three");
    EXPECT_EQ(event.date, rt::DATE(4, 1, 2026));
    EXPECT_EQ(event.time, rt::timeValue(10, 0));

    // The line a fault is on is the one it begins on, counted past the folds before it.
    const IcalReading broken = readIcal(text.substr(0, text.find("NEW-THING")) + "DTSTART:soon\r\n" +
                                            text.substr(text.find("NEW-THING")),
                                        rt::DATE(1, 1, 2026), rt::DATE(12, 31, 2026));
    ASSERT_TRUE(broken.failure);
    EXPECT_EQ(broken.failure->text(), "line 12 (UID a): cannot read \"DTSTART:soon\"");
    // One unreadable line fails the whole reading: the event's earlier, good DTSTART gives no
    // occurrence.
    EXPECT_TRUE(broken.occurrences.empty());
}

TEST(IcalReader, RecurringEventsGiveTheirOccurrencesWithinTheDaysAsked) {
    // Times in UTC come out in this zone's local time: 19:00Z on 24 March is 20:00 in Berlin,
    // still on winter time.
    const test::ScopedZone zone("Europe/Berlin");
    struct Case {
        const char* what;
        std::string event;
        std::vector<std::string> starts;
    };
    const std::string head = "BEGIN:VEVENT\r\nUID:r\r\n";
    // COUNT includes occurrences before the days asked: 31 in January, 28 in February and 23 in
    // March make 82, so the series ends on 23 March. UNTIL is inclusive, and 07:00Z is the 08:00
    // occurrence of the 22nd itself. A changed occurrence keeps the key of its original start,
    // 18:00Z, though it now begins at 20:00Z.
    const Case cases[] = {
        {"counted from a start long ago", head + "DTSTART;VALUE=DATE:20260101\r\nRRULE:FREQ=DAILY;COUNT=82\r\n",
         {"03/20/26 20260320", "03/21/26 20260321", "03/22/26 20260322", "03/23/26 20260323"}},
        {"every other week, found from near the days asked",
         head + "DTSTART:20200107T190000Z\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU\r\n",
         {"03/24/26 20:00 20260324T190000Z"}},
        {"dates of its own, a rule's end, and a day left out of a timed rule",
         head + "DTSTART;TZID=Europe/Berlin:20260316T080000\r\nRRULE:FREQ=DAILY;UNTIL=20260322T070000Z\r\n"
                "RDATE;TZID=Europe/Berlin:20260323T120000\r\nEXDATE;VALUE=DATE:20260321\r\n",
         {"03/20/26 08:00 20260320T070000Z", "03/22/26 08:00 20260322T070000Z", "03/23/26 12:00 20260323T110000Z"}},
        {"a changed occurrence in the place of the one it changes, one moved away from the days asked",
         head + "DTSTART:20260319T180000Z\r\nRRULE:FREQ=DAILY;COUNT=6\r\nEND:VEVENT\r\n" + head +
             "RECURRENCE-ID:20260321T180000Z\r\nDTSTART:20260321T200000Z\r\nSUMMARY:Later\r\nEND:VEVENT\r\n" +
             head + "RECURRENCE-ID:20260322T180000Z\r\nDTSTART:20260401T180000Z\r\n",
         {"03/20/26 19:00 20260320T180000Z", "03/21/26 21:00 20260321T180000Z", "03/23/26 19:00 20260323T180000Z",
          "03/24/26 19:00 20260324T180000Z"}},
        {"a cancelled series gives nothing", head + "DTSTART:20260320T180000Z\r\nRRULE:FREQ=DAILY\r\nSTATUS:CANCELLED\r\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases leave their last event open, and its END:VEVENT is added here.
        const IcalReading reading = readIcal(calendar(c.event + "END:VEVENT\r\n"), rt::DATE(3, 20, 2026),
                                             rt::DATE(3, 31, 2026));
        ASSERT_FALSE(reading.failure) << reading.failure->text();
        // The message is evaluated only when the check fails, so refused[0] is never read from an
        // empty list.
        EXPECT_TRUE(reading.refused.empty()) << reading.refused[0].text();
        EXPECT_EQ(startsOf(reading), c.starts);
    }
}

}  // namespace
}  // namespace vandara::sysop
