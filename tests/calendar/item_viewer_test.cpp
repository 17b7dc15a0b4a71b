// The item viewer: the header, description and text lines, paging and scrolling through them,
// the command field, and the paging traces under /DEBUG.
#include <fstream>
#include <sstream>

#include "calendar/item_viewer.h"
#include "platform/printer.h"
#include "support/calendar_fixture.h"

namespace vandara::test {
namespace {

namespace key = rt::key;

int32_t jan10() { return rt::DATE(1, 10, 2022); }

// Rows 1 to 18 of the window (the box stands at row 2, column 4).
std::string windowRow(int row) { return screenText(2 + row, 6, 70); }
std::string shownLine(int row) { return rt::clip(windowRow(row)); }
std::string commands() { return screenText(21, 16, 50); }

// The command field's lines, centred in its 50 characters.
std::string centred(int before, const char* text, int after) {
    return std::string(static_cast<size_t>(before), ' ') + text + std::string(static_cast<size_t>(after), ' ');
}
const std::string kExitOnly = centred(19, "<Esc> - Exit", 19);
const std::string kForward = centred(14, "(F)orward <Esc> - Exit", 14);
const std::string kBackward = centred(14, "(B)ackward <Esc> - Exit", 13);
const std::string kBothWays = centred(9, "(F)orward (B)ackward <Esc> - Exit", 8);

std::vector<std::string> textLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i));
    return lines;
}

class ItemViewer : public CalendarTest {
protected:
    void view(rt::RecordPointer item, ScriptedSession& script) {
        files::ITEMS.get(item);
        script.press(key::Esc);
        run(script, RECVITEM);
    }
};

TEST_F(ItemViewer, HeaderDescriptionAndSeparator) {
    const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(19, 30), .desc = "Club night",
                                        .owner = "JOHN SMITH:SPRINGFIELD", .text = {"", "Second line"}});
    ScriptedSession script;
    script.then([] {
        EXPECT_EQ(windowRow(1), rt::pad("JOHN SMITH:SPRINGFIELD", 40) + "   01/10/22      7:30PM       ");
        EXPECT_EQ(windowRow(1).substr(43, 8), "01/10/22") << "the date at character 44";
        EXPECT_EQ(windowRow(1).substr(56, 7), " 7:30PM") << "the time at character 57";
        EXPECT_EQ(shownLine(2), "CLUB NIGHT");
        EXPECT_EQ(windowRow(3), std::string(70, '-'));
        EXPECT_EQ(shownLine(4), "") << "blank lines between text lines stay";
        EXPECT_EQ(shownLine(5), "Second line");
        EXPECT_EQ(shownLine(6), "");
        EXPECT_EQ(screenAttr(3, 6), 0x79);
        EXPECT_EQ(static_cast<unsigned char>(screenText(2, 4, 1)[0]), 0xDA);
        EXPECT_EQ(static_cast<unsigned char>(screenText(2, 77, 1)[0]), 0xB7);
        EXPECT_EQ(static_cast<unsigned char>(screenText(21, 4, 1)[0]), 0xD4);
    });
    view(item, script);
}

TEST_F(ItemViewer, AnItemWithoutTextShowsThreeLinesAndNoPaging) {
    const rt::RecordPointer item = add({.date = jan10(), .time = 0, .desc = "Plain"});
    ScriptedSession script;
    script.then([] {
        EXPECT_EQ(windowRow(1).substr(40), "   01/10/22" + std::string(19, ' ')) << "no time: blanks";
        EXPECT_EQ(shownLine(4), "");
        EXPECT_EQ(commands(), kExitOnly);
    });
    for (int k : {key::PgDn, key::Down, int{'f'}, key::PgUp, key::Up})
        script.press(k).then([] {
            EXPECT_EQ(shownLine(2), "PLAIN");
            EXPECT_EQ(commands(), kExitOnly);
        });
    view(item, script);
}

TEST_F(ItemViewer, APageHoldsTheThreeFixedLinesAndFifteenTextLines) {
    struct Case {
        int lines;
        const std::string& commands;
    };
    for (const Case& c : {Case{15, kExitOnly}, Case{16, kForward}}) {
        SCOPED_TRACE(c.lines);
        const rt::RecordPointer item = add({.date = jan10(), .text = textLines(c.lines)});
        ScriptedSession script;
        script.then([c] {
            EXPECT_EQ(shownLine(4), "Line 1");
            EXPECT_EQ(shownLine(18), "Line 15");
            EXPECT_EQ(commands(), c.commands);
        });
        view(item, script);
    }
}

TEST_F(ItemViewer, SixteenTextLinesPageForwardThenBackward) {
    const rt::RecordPointer item = add({.date = jan10(), .text = textLines(16)});
    ScriptedSession script;
    script.press(key::PgDn).then([] {
        EXPECT_EQ(shownLine(1), "Line 16");
        EXPECT_EQ(shownLine(2), "");
        EXPECT_EQ(commands(), kBackward);
    });
    script.press(key::Up).then([] {
        EXPECT_EQ(shownLine(1), "Line 15") << "Up goes back while lines lie above";
        EXPECT_EQ(shownLine(2), "Line 16");
        EXPECT_EQ(commands(), kBackward);
    });
    script.press(key::PgUp).then([] {
        EXPECT_EQ(shownLine(2), "AN ITEM");
        EXPECT_EQ(commands(), kForward);
    });
    script.type("b").then([] { EXPECT_EQ(shownLine(2), "AN ITEM") << "PgUp on the first page stays"; });
    script.type("F").then([] { EXPECT_EQ(shownLine(1), "Line 16"); });
    script.type("B").then([] { EXPECT_EQ(shownLine(4), "Line 1"); });
    view(item, script);
}

TEST_F(ItemViewer, DownAndUpScrollByOneLine) {
    const rt::RecordPointer item = add({.date = jan10(), .text = textLines(17)});
    ScriptedSession script;
    script.press(key::Down).then([] {
        EXPECT_EQ(shownLine(1), "AN ITEM");
        EXPECT_EQ(shownLine(18), "Line 16");
        EXPECT_EQ(commands(), kBothWays);
    });
    script.press(key::Down).then([] {
        EXPECT_EQ(shownLine(18), "Line 17");
        EXPECT_EQ(commands(), kBackward);
    });
    script.press(key::Down).then([] { EXPECT_EQ(shownLine(18), "Line 17") << "nothing below"; });
    script.press(key::Up).press(key::Up).then([] {
        EXPECT_EQ(shownLine(3), std::string(70, '-'));
        EXPECT_EQ(shownLine(18), "Line 15");
    });
    script.press(key::Up).then([] { EXPECT_EQ(shownLine(3), std::string(70, '-')) << "nothing above"; });
    view(item, script);
}

TEST_F(ItemViewer, PagingIsTracedUnderDebug) {
    const rt::RecordPointer item = add({.date = jan10(), .text = textLines(16)});
    platform::closePrinter();
    gibDebug = 1;
    ScriptedSession script;
    script.press(key::PgDn);
    view(item, script);
    platform::closePrinter();

    std::string expected = "ADMN:lastline max lines is 80\n\rHOST:lastmemoline - breaking on ndx 16\n\r"
                           "ADMN:lastline - ndx is 16\n\r";
    expected += "displaypage routine\n\rsetting isCLL to 1\n\r";
    for (int row = 1; row <= 18; ++row)
        expected += "in loop - ibndx " + std::to_string(row) + " isCLL " + std::to_string(row) + "\n\r";
    expected += "after loop - ibndx is 18\n\rafter loop - isCFL 1 isCLL 18\n\r";
    expected += "displaypage routine\n\rsetting isCLL to 19\n\rin loop - ibndx 1 isCLL 19\n\r"
                "breaking out of loop - ibndx is 1\n\rafter loop - ibndx is 1\n\rafter loop - isCFL 19 isCLL 19\n\r";
    std::ifstream printed("VANDARA.PRN", std::ios::binary);
    std::stringstream text;
    text << printed.rdbuf();
    EXPECT_EQ(text.str(), expected);
}

}  // namespace
}  // namespace vandara::test
