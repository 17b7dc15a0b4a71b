// The colour set-up and its picker: the categories' table entries, the grid's cursor, blink, the
// preview through the working table, and what is kept in the user record.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/printer.h"
#include "sysop/color_picker.h"
#include "sysop/color_setup.h"
#include "sysop_fixture.h"
#include "values/strings.h"

namespace vandara {
namespace {

using test::screenAttr;
using test::screenText;

// The default table of the set-up, entries 1 to 32, as the user record keeps it.
constexpr rt::ColorTable kDefault{0, 1, 2, 3, 7, 7, 7, 3, 8, 1, 8, 11, 12, 8, 8, 15,
                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Each test queues its keys first and then calls SETCOLOR or PICKCOLOR, which runs through them;
// the checks given to then() look at the screen and the working table between two keys. Before
// each test a user with the default table is stored and that table installed, so stored and
// working colours start out equal and can be compared separately afterwards.
class Colors : public test::SysopTest {
protected:
    void SetUp() override {
        SysopTest::SetUp();
        useTable(kDefault);
    }
    // The logged-on user with this table, installed as at logon.
    static void useTable(const rt::ColorTable& table) {
        clear(USR);
        USR.s40UserName = "Vandara_Sysop";
        USR.s32Colors = table;
        files::USERS.add();
        // A failed add leaves the function here, before the table is installed.
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        rt::installColorTable(table);
    }
    static rt::ColorTable storedTable() {
        // Reading the file overwrites the shared USR record, so the record is saved first and put
        // back, and the check leaves the program's state as it found it.
        const UserRecord saved = USR;
        files::USERS.get(USR_UserNameKey);
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        const rt::ColorTable table = USR.s32Colors;
        USR = saved;
        return table;
    }
    static std::string sample() { return screenText(3, 2, 35); }
    static std::string centred35(const std::string& text) {
        // An odd blank goes in front: "Light Magenta on Brown" has 22 characters, so (35 - 22 + 1)
        // / 2 = 7 blanks come before it and 6 after. "Gray on White", with 13, gets 11 on each
        // side.
        const size_t before = (35 - text.size() + 1) / 2;
        return std::string(before, ' ') + text + std::string(35 - before - text.size(), ' ');
    }
    // Opens the picker for menu item `category` (from 1) of the set-up form.
    static void toCategory(test::ScriptedSession& script, int category) {
        // The form opens on the first item, so category 7 takes six Downs and category 1 none.
        for (int i = 1; i < category; ++i) script.press(rt::key::Down);
        script.press(rt::key::Enter);
    }
};

// Category 7 edits entries 13 (foreground) and 6 (background) of the table, counted from 0. The
// defaults there are 8 and 7, so the picker opens on attribute 0x78.
TEST_F(Colors, LightMagentaOnBrownForTheScrollSelectorBar) {
    test::ScriptedSession script;
    toCategory(script, 7);
    script.then([] {
        // The picker swaps in the identity table while it is open; through the user's own table
        // several squares of the grid would look alike.
        EXPECT_EQ(rt::colorTable(), rt::identityColorTable()) << "the grid in true colours";
        EXPECT_EQ(sample(), centred35("Gray on White"));
        EXPECT_EQ(screenAttr(3, 10), 0x78);
        // A colour's square is at row 6 + 2 * background, column 4 + 2 * foreground: for 8 on 7
        // that is row 20, column 20, with the box starting one row and one column before it.
        EXPECT_EQ(screenText(19, 19, 3), "\xDA\xC4\xBF") << "the mark round gray on white";
        EXPECT_EQ(screenText(20, 20, 1), "\xFE");
        EXPECT_EQ(screenAttr(20, 20), 0x78);
    });
    // Five steps right take the foreground from 8 to 13, and one up the background from 7 to 6,
    // hence 0x6D.
    for (int i = 0; i < 5; ++i) script.press(rt::key::Right);
    script.press(rt::key::Up).then([] {
        EXPECT_EQ(sample(), centred35("Light Magenta on Brown"));
        EXPECT_EQ(screenAttr(3, 10), 0x6D);
    });
    script.press(rt::key::Enter).then([] {
        EXPECT_EQ(rt::colorTable()[13], 13) << "the preview shows the working table at once";
        EXPECT_EQ(rt::colorTable()[6], 6);
        EXPECT_EQ(screenAttr(16, 38), 0x6D) << "the selector bar's preview";
    });
    script.press('S');
    SETCOLOR();
    EXPECT_TRUE(script.finished());
    // Only the two entries of the chosen category may differ from the defaults, in the user record
    // as well as in the working table.
    rt::ColorTable expected = kDefault;
    expected[13] = 13;
    expected[6] = 6;
    EXPECT_EQ(storedTable(), expected);
    EXPECT_EQ(rt::colorTable(), expected);
    EXPECT_EQ(rt::currentColor().foreground, rt::defaultColor().foreground);
    EXPECT_EQ(rt::currentColor().background, rt::defaultColor().background);
}

TEST_F(Colors, BlinkOnYellowOverBlue) {
    // PICKCOLOR takes its starting colours from these two globals and leaves the choice in them.
    gibChosenForeground = 14;
    gibChosenBackground = 1;
    test::ScriptedSession script;
    script.then([] { EXPECT_EQ(sample(), centred35("Yellow on Blue")); });
    script.press('b').then([] {
        EXPECT_EQ(sample(), centred35("Yellow Blink on Blue"));
        // Blink is the top bit of the attribute: 0x80 | 1 << 4 | 14 = 0x9E.
        EXPECT_EQ(screenAttr(3, 12), 0x9E);
        EXPECT_EQ(screenText(22, 8, 23), "Press B to toggle Blink");
    });
    script.press(rt::key::Enter);
    PICKCOLOR();
    EXPECT_TRUE(script.finished());
    // In the global, blink adds 16 to the foreground: 14 + 16 = 30.
    EXPECT_EQ(gibChosenForeground, 30);
    EXPECT_EQ(gibChosenBackground, 1);
}

TEST_F(Colors, TheGridCursorWrapsAndJumps) {
    struct Case {
        const char* name;
        int foreground, background;  // at the start; 16 and over blink
        std::vector<int> keys;
        int wantForeground, wantBackground;
        int beeps;
    };
    using namespace rt::key;
    // Moving past an edge changes one coordinate only: Left from foreground 0 on background 3
    // lands on 15, still on background 3. Blinking foregrounds keep their 16 as they move, so 30
    // goes to 31.
    const Case cases[] = {
        {"Up from the top row", 5, 0, {Up}, 5, 7, 0},
        {"Down from the bottom row", 5, 7, {Down}, 5, 0, 0},
        {"Left from the first column", 0, 3, {Left}, 15, 3, 0},
        {"Right from the last column", 15, 3, {Right}, 0, 3, 0},
        {"End and Home", 7, 2, {End}, 15, 2, 0},
        {"Home", 7, 2, {Home}, 0, 2, 0},
        {"PgDn", 7, 2, {PgDn}, 7, 7, 0},
        {"PgUp", 7, 2, {PgUp}, 7, 0, 0},
        {"Ctrl-PgUp", 7, 2, {CtrlPgUp}, 0, 0, 0},
        {"Ctrl-PgDn", 7, 2, {CtrlPgDn}, 15, 7, 0},
        {"blink stays on while moving", 30, 1, {Right}, 31, 1, 0},
        {"blink off again", 30, 1, {'B'}, 14, 1, 0},
        {"other keys beep", 3, 3, {'x', F(1), Tab}, 3, 3, 3},
        {"Esc keeps the colours under the cursor", 3, 3, {Down, Esc}, 3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on from case to case unless it is cleared.
        beeps = 0;
        gibChosenForeground = static_cast<uint8_t>(c.foreground);
        gibChosenBackground = static_cast<uint8_t>(c.background);
        test::ScriptedSession script;
        for (int key : c.keys) script.press(key);
        // Esc closes the picker by itself; an Enter after it would find no picker to read it, and
        // the script would not finish.
        if (c.keys.back() != Esc) script.press(Enter);
        PICKCOLOR();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(gibChosenForeground, c.wantForeground);
        EXPECT_EQ(gibChosenBackground, c.wantBackground);
        EXPECT_EQ(beeps, c.beeps);
    }
}

TEST_F(Colors, TheMarkingBoxFollowsTheCursor) {
    gibChosenForeground = 0;
    gibChosenBackground = 0;
    test::ScriptedSession script;
    script.then([] {
        EXPECT_EQ(screenText(5, 3, 3), "\xDA\xC4\xBF");
        EXPECT_EQ(screenText(6, 3, 3), "\xB3\xFE\xB3");
        EXPECT_EQ(screenText(7, 3, 3), "\xC0\xC4\xD9");
        EXPECT_EQ(screenAttr(5, 3), 0x0F);
    });
    script.press(rt::key::Right).then([] {
        // One step right moves the box two columns, from 3 to 5, because the squares have a column
        // between them.
        EXPECT_EQ(screenText(5, 3, 5), "  \xDA\xC4\xBF");
        // From column 3: a blank where the box's left side was, the square of colour 0, the box's
        // new left side, and the square of colour 1.
        EXPECT_EQ(screenText(6, 3, 4), " \xFE\xB3\xFE") << "the grid shows again where the mark was";
        EXPECT_EQ(screenAttr(6, 3), 0x00);
    });
    script.press(rt::key::Esc);
    PICKCOLOR();
    EXPECT_TRUE(script.finished());
}

TEST_F(Colors, TheSetUpFormAndItsPreviewThroughTheWorkingTable) {
    // SetUp has already stored a user of this name, so the file is emptied before the same name is
    // added with another table.
    files::USERS.empty();
    useTable(rt::identityColorTable());  // the form colours as they are
    test::ScriptedSession script;
    script.then([] {
        EXPECT_EQ(screenText(2, 11, 14), "SET COLORS FOR");
        const char* const categories[] = {"Menus                 ", "Selected Field        ",
                                          "Data Entry Forms      ", "Data Entry Fields     ",
                                          "Messages              ", "Scrolling Pick Lists  ",
                                          "Scroll selector bar   ", "Main screen background"};
        // The eight categories stand on every second row, from 5 to 19.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(screenText(5 + 2 * i, 7, 22), categories[i]) << "row " << 5 + 2 * i;
        EXPECT_EQ(screenAttr(5, 7), 0x5A) << "the category being chosen";
        EXPECT_EQ(screenText(21, 5, 28), "<D> - Restore default colors");
        EXPECT_EQ(screenText(22, 5, 26), "<Esc> - Exit    <S> - Save");
        EXPECT_EQ(screenText(21, 37, 8), "Messages");
        EXPECT_EQ(screenAttr(21, 37), 0x4E);
        EXPECT_EQ(screenText(7, 56, 17), "Data Entry Fields");
        EXPECT_EQ(screenAttr(7, 56), 0x78);
    });
    // Messages: Light Red on Blue.
    toCategory(script, 5);
    // Ctrl-PgUp goes to black on black wherever the picker opened, so the steps after it count
    // from a known square: one down and twelve right give 12 on 1, attribute 0x1C.
    script.press(rt::key::CtrlPgUp).press(rt::key::Down);
    for (int i = 0; i < 12; ++i) script.press(rt::key::Right);
    script.press(rt::key::Enter).then([] { EXPECT_EQ(screenAttr(21, 37), 0x1C); });
    script.press(rt::key::Esc);
    SETCOLOR();
    EXPECT_TRUE(script.finished());
    // The Enter in the picker had already changed the working table, as the preview showed, so
    // leaving the form has to put the earlier one back.
    EXPECT_EQ(rt::colorTable(), rt::identityColorTable()) << "Esc on the set-up form discards the edits";
    EXPECT_EQ(storedTable(), rt::identityColorTable());
}

TEST_F(Colors, DataEntryFormsAndFieldsShareTheirBackground) {
    test::ScriptedSession script;
    toCategory(script, 3);
    // PgUp goes to the top row of the grid, which changes the background and keeps the foreground.
    script.press(rt::key::PgUp).press(rt::key::Enter);  // background 0
    script.press(rt::key::Down).press(rt::key::Enter);  // category 4 opens on the new background
    // Category 4 was not edited, yet its background is black: both categories use entry 7. Its own
    // foreground, entry 8, is still the default gray.
    script.then([] { EXPECT_EQ(sample(), centred35("Gray on Black")); });
    script.press(rt::key::Enter).press('s');
    SETCOLOR();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(storedTable()[7], 0);
}

TEST_F(Colors, DefaultsThenEscKeepTheDefaultsStoredAndTheEarlierTableOnScreen) {
    files::USERS.empty();
    rt::ColorTable mine = rt::identityColorTable();
    // One changed entry makes this table differ from the identity table as well as from the
    // defaults, so the checks below can tell which of the three is in place.
    mine[1] = 4;
    useTable(mine);
    // A copy of the whole screen, to show at the end that the form has put back what it covered.
    const platform::TextScreen before = platform::screen();
    test::ScriptedSession script;
    script.press('D').then([] { EXPECT_EQ(rt::colorTable(), kDefault); });
    script.press(rt::key::Esc);
    SETCOLOR();
    EXPECT_TRUE(script.finished());
    // D stores the defaults at once, so Esc does not undo them in the user record; it only brings
    // back the working table from before the form.
    EXPECT_EQ(storedTable(), kDefault);
    EXPECT_EQ(rt::colorTable(), mine);
    EXPECT_EQ(platform::screen(), before);
}

TEST_F(Colors, DebugTracesAroundThePicker) {
    platform::closePrinter();
    gibDebug = 1;
    test::ScriptedSession script;
    toCategory(script, 7);
    script.press(rt::key::Home).press(rt::key::Enter).press(rt::key::Esc);
    SETCOLOR();
    // Closed before the file is read back, so that the trace in it is complete.
    platform::closePrinter();
    std::ifstream in("VANDARA.PRN", std::ios::binary);
    // The picker is traced twice, with the colours it opens on (8 and 7) and those it returns;
    // Home moves the foreground to 0 and leaves the background. The 14 in the text counts entries
    // from 1, being index 13 of the table, and each line ends in LF CR, in that order.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "current foreground color (default14) is 8\n\r"
              "current background color (default6) is 7\n\r"
              "current foreground color (default14) is 0\n\r"
              "current background color (default6) is 7\n\r");
}

}  // namespace
}  // namespace vandara
