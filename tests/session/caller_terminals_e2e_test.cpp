// Callers on the terminals of today, on the real door: the keys xterm-type terminals and ANSI-BBS
// clients send, in the month view, a form field and the day list; Enter sent as CR LF; screens
// of 23 to 25 lines; a monochrome caller's highlights; a UTF-8 terminal, and one that does not
// say what it is.
#include "caller_session_fixture.h"

namespace vandara::test {
namespace {

int32_t december(int day) { return platform::civilToDayNumber(2026, 12, static_cast<unsigned>(day)); }

// One key's bytes and what a terminal program of which kind sends them for.
struct Sent {
    const char* bytes;
    const char* what;
};

// Sequences of keys that the month view and the day list do nothing with (or of no key at all):
// once each is sent, the screen is as it was. Among them are sequences whose bytes, typed, would
// act: "C" opens the colour set-up, "~" and digits would be typed into a field.
const Sent kInertSequences[] = {
    {"\x1b[1~", "Home, VT220"},       {"\x1b[4~", "End, VT220"},     {"\x1b[H", "Home, xterm"},
    {"\x1b[F", "End, xterm"},         {"\x1b[7~", "Home, rxvt"},     {"\x1b[8~", "End, rxvt"},
    {"\x1bOH", "Home, xterm app"},    {"\x1bOF", "End, xterm app"},  {"\x1b[K", "End, ANSI-BBS"},
    {"\x1b[2~", "Ins, xterm"},        {"\x1b[3~", "Del, xterm"},     {"\x1b[@", "Ins, ANSI-BBS"},
    {"\x1b[11~", "F1"},               {"\x1b[12~", "F2"},            {"\x1b[13~", "F3"},
    {"\x1b[14~", "F4"},               {"\x1b[15~", "F5"},            {"\x1b[17~", "F6"},
    {"\x1b[18~", "F7"},               {"\x1b[19~", "F8"},            {"\x1b[23~", "F11"},
    {"\x1b[24~", "F12"},              {"\x1b[1;5C", "Ctrl-Right, xterm"}, {"\x1b[1;2D", "Shift-Left, xterm"},
    {"\x1b[Z", "Shift-Tab"},          {"\x1b[200~", "start of a paste"},  {"\x1b[1;3S", "Alt-F4, xterm"},
};

class CallerTerminals : public CallerSession {
protected:
    // The rows 1 to 23 hold still through each sequence: no key acted, nothing was typed.
    ::testing::AssertionResult inertSequencesChangeNothing() {
        if (auto same = callerSeesTheLocalScreen(); !same) return same;
        TextScreen::Cells before = shownCells(door->caller().screen());
        for (const Sent& s : kInertSequences) {
            type(s.bytes);
            if (auto same = callerSeesTheLocalScreen(); !same) return same << " after " << s.what;
            TextScreen::Cells now = shownCells(door->caller().screen());
            std::copy_n(before.begin(), TextScreen::kCols, now.begin());  // row 1's time notice moves on
            const int changed = firstDifferentRow(before, now, kMirroredRows);
            if (changed >= 0)
                return ::testing::AssertionFailure()
                       << s.what << " (" << visible(s.bytes) << ") changed row " << changed + 1 << ": "
                       << door->caller().screen().rowText(changed);
        }
        return ::testing::AssertionSuccess();
    }

    // Rows and columns from 1.
    bool callerReverse(int row, int col) const { return door->caller().screen().reverse(row - 1, col - 1); }
    uint8_t localAttr(int row, int col) const { return shownCells(door->console().screen())[(row - 1) * 80 + col - 1].attr; }
};

TEST_F(CallerTerminals, KeysOfTheMonthViewComeWholeAndTheRestDoNothing) {
    startInTheCalendar();
    EXPECT_TRUE(inertSequencesChangeNothing());
    // The cursor keys in application mode move the highlight.
    for (const auto& [keys, day] : {std::pair{"\x1bOC", 23}, {"\x1bOB", 30}, {"\x1bOD", 29}, {"\x1bOA", 22}}) {
        type(keys);
        EXPECT_TRUE(highlightOn(day)) << visible(keys);
    }
    leaveTheCalendar();
    expectEndedThroughDone();
}

// A form field: the cursor keys, Home, End, Ins and Del in every form terminals send them, among
// typed letters; F-keys and sequences of no key leave the field as it was.
TEST_F(CallerTerminals, AFormFieldTakesEachKeyFromItsSequence) {
    startInTheCalendar();
    type("\x1b[C\r");  // the 23rd, which has no items
    ASSERT_TRUE(callerSees(11, 23, "No items for this day - do you"));
    type("y");
    ASSERT_TRUE(callerSees(1, 31, "Update Calendar Item"));
    press({"\x1b[A", "\x1b[A"});  // round to the description
    typeText("abcd");
    // Overwriting, as the form starts: each digit replaces the character at the cursor.
    press({"\x1b[1~", "1", "\x1b[4~", "2", "\x1b[H", "3", "\x1b[F", "4", "\x1b[7~", "5", "\x1b[8~", "6",
           "\x1b[H", "\x1b[K", "7", "\x1bOH", "8", "\x1bOF", "9"});
    EXPECT_TRUE(callerSees(3, 16, "8bcd24679 "));
    // Ins from xterm, then from an ANSI-BBS client; Del twice; application-mode Left and Right.
    press({"\x1b[2~", "\x1b[1~", "i", "\x1b[@", "j", "\x1b[3~", "\x1b[3~", "\x1bOD", "\x1bOC", "k"});
    EXPECT_TRUE(callerSees(3, 16, "ijk24679 "));
    for (const Sent& s : kInertSequences) {
        const std::string_view bytes = s.bytes;
        if (bytes.find_first_of("HFK@") != std::string_view::npos || bytes.ends_with("1~") ||
            bytes.ends_with("4~") || bytes.ends_with("7~") || bytes.ends_with("8~") || bytes.ends_with("2~") ||
            bytes.ends_with("3~") || bytes == "\x1b[Z" || bytes == "\x1b[1;2D")
            continue;  // these move the cursor or edit, as above; in the month view they do nothing
        type(bytes);
        ASSERT_TRUE(door->waitTaken()) << "the door never read " << s.what;
    }
    EXPECT_TRUE(callerSeesScreen({{3, 16, "ijk24679 "}}));
    type("\x1b");
    ASSERT_TRUE(callerSees(11, 25, "Choose an option and press Enter:"));
    type("l");  // lose the changes
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    leaveTheCalendar();
    expectEndedThroughDone();
}

// Twelve items on one day: ten to a page, PgUp and PgDn in xterm's and in ANSI-BBS clients' forms.
TEST_F(CallerTerminals, PgDnPagesTheDayListAndF9SavesAnItemForm) {
    for (int i = 1; i <= 12; ++i) storeItem(december(22), "Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    startInTheCalendar();
    type("\r");
    ASSERT_TRUE(callerSees(5, 15, "Item 01"));
    EXPECT_TRUE(inertSequencesChangeNothing());
    // The last page ends with the last item.
    for (const Sent& s : {Sent{"\x1b[6~", "Item 03"}, Sent{"\x1b[V", "Item 01"}, Sent{"\x1b[U", "Item 03"},
                          Sent{"\x1b[5~", "Item 01"}}) {
        type(s.bytes);
        EXPECT_TRUE(callerSees(5, 15, s.what)) << visible(s.bytes);
    }
    EXPECT_TRUE(callerSeesTheLocalScreen());

    type("a");
    ASSERT_TRUE(callerSees(1, 31, "Update Calendar Item"));
    press({"\x1b[A", "\x1b[A"});
    typeText("Saved by F9");
    type("\x1b[20~");  // F9, xterm's form: Ctrl-Enter to the screens, which saves
    EXPECT_TRUE(callerSees(5, 15, "Saved by F9")) << "the list stands on the saved item";
    type("\x1b");
    EXPECT_TRUE(callerSees(14, 20, "(13/0) ")) << "the 22nd counts the new item";
    leaveTheCalendar();
    expectEndedThroughDone();

    bool saved = false;
    withOpen({&files::ITEMS}, [&] {
        files::ITEMS.setToStart();
        for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next())
            saved = saved || ITM.s70Desc == "Saved by F9";
    });
    EXPECT_TRUE(saved);
}

// The delivered table for callers without colour turns every highlight into reverse video, the
// only highlight a monochrome terminal shows, and leaves what stands beside it plain; the local
// console shows the two apart as well.
TEST_F(CallerTerminals, AMonochromeCallerSeesEveryHighlightAsReverseVideo) {
    storeItem(december(22), "Carol singing");
    StoredTerminal mono;
    mono.color = 0;
    storeUser(mono);
    start();
    ASSERT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    type("n\r");
    // Keys, the screen they lead to, and a cell of its highlight with one beside it (rows and
    // columns from 1; no cell: a screen on the way).
    struct Step {
        const char* keys;
        Shown screen;
        int row = 0, col = 0, besideRow = 0, besideCol = 0;
    };
    const GridCell today = cellOfDecember(22), tomorrow = cellOfDecember(23);
    const Step walk[] = {
        {"", {2, 44, "DECEMBER 2026"}, today.row, today.col, tomorrow.row, tomorrow.col},
        {"\r", {5, 15, "Carol singing"}, 5, 7, 6, 7},  // the day list's bar
        {"\x1b", {2, 44, "DECEMBER 2026"}},
        {"\x1b[C\r", {11, 23, "No items for this day - do you"}},
        {"y", {1, 31, "Update Calendar Item"}, 2, 16, 2, 5},  // the selected field
        {"\x1b", {11, 25, "Choose an option and press Enter:"}, 13, 31, 14, 31},
        {"l", {2, 44, "DECEMBER 2026"}},
        {"c", {2, 11, "SET COLORS FOR"}, 5, 8, 7, 8},  // the colour set-up's menu
        {"\x1b", {2, 44, "DECEMBER 2026"}},
    };
    for (const Step& step : walk) {
        type(step.keys);
        ASSERT_TRUE(callerSees(step.screen.row, step.screen.col, step.screen.text)) << visible(step.keys);
        if (step.row == 0) continue;
        const std::string& screen = step.screen.text;
        EXPECT_TRUE(callerSeesTheLocalScreen(false, false)) << screen;
        EXPECT_TRUE(callerReverse(step.row, step.col)) << screen << ": the highlight";
        EXPECT_FALSE(callerReverse(step.besideRow, step.besideCol)) << screen << ": beside it";
        EXPECT_NE(localAttr(step.row, step.col), localAttr(step.besideRow, step.besideCol)) << screen << ", locally";
    }
    leaveTheCalendar();
    expectEndedThroughDone();
}

class EnterAs : public CallerTerminals, public ::testing::WithParamInterface<const char*> {};

// Terminal programs on raw lines send Enter as CR LF or CR NUL: one Enter, and the line count is
// a number.
TEST_P(EnterAs, OneEnterAndTheLineCountPasses) {
    const std::string enter(GetParam(), 2);
    start();
    ASSERT_TRUE(receives(dialogue::opening + dialogue::ready));
    type("y" + enter);
    ASSERT_TRUE(receives("y" + dialogue::cursorTest));
    type("y" + enter);
    ASSERT_TRUE(receives("y" + dialogue::clear + dialogue::colours));
    type("y" + enter);
    ASSERT_TRUE(receives("y" + dialogue::square));
    type("y" + enter);
    ASSERT_TRUE(receives("y" + dialogue::screenLines()));
    type("24" + enter);
    EXPECT_TRUE(receives("24" + dialogue::lineWrap));
    type("y" + enter);
    EXPECT_TRUE(receives("y" + dialogue::clear + "\x1b[0m\x1b[H", true));
    leaveTheCalendar();
    expectEndedThroughDone();
}

INSTANTIATE_TEST_SUITE_P(LineEnds, EnterAs, ::testing::Values("\r\n", "\r\0"),
                         [](const auto& test) { return test.param[1] == '\n' ? "CrLf" : "CrNul"; });

class ScreenOf : public CallerTerminals, public ::testing::WithParamInterface<int> {};

// The screen-height test shows 24 at the top of a terminal of 24 lines or more, 23 on one of 23,
// and the honest answer passes or gets the rerun.
TEST_P(ScreenOf, ShowsItsTopLineAndTakesTheHonestAnswer) {
    const int rows = GetParam();
    const std::string top = rows >= 24 ? "24" : "23";
    DoorOptions options;
    options.callerRows = rows;
    signOnUpToTheLineCount(options);
    EXPECT_EQ(callerText(0, 0, 3), top + " ");
    type(top + "\r");
    if (rows < 24) {
        EXPECT_TRUE(receives(top + dialogue::tooFewLines));
        type("n\r");
        door->waitForExit();
        EXPECT_FALSE(storedUser()) << "logged off during the tests";
        return;
    }
    EXPECT_TRUE(receives(top + dialogue::lineWrap));
    answerTheLineWrapAndLeave();
}

INSTANTIATE_TEST_SUITE_P(Lines, ScreenOf, ::testing::Values(23, 24, 25),
                         [](const auto& test) { return std::to_string(test.param) + "Lines"; });

// A UTF-8 terminal: the probe finds it (the character moved the cursor one column), the sign-on
// goes out in UTF-8, and the calendar's screen, frames included, is the local one.
TEST_F(CallerTerminals, AUtf8CallerGetsTheLocalScreenFramesIncluded) {
    DoorOptions options;
    options.callerUtf8 = true;
    start(options);
    ASSERT_TRUE(receives("\r\x1b[6n\xc3\xa9\x1b[6n\x1b[1;1H \x1b[1;1H" + line() + dialogue::ready));
    for (const std::string& next : {dialogue::cursorTest, dialogue::clear + dialogue::colours}) {
        type("y\r");
        ASSERT_TRUE(receives("y" + next));
    }
    type("y\r");
    ASSERT_TRUE(receives("y" + cp437ToUtf8(dialogue::square)));
    type("y\r");  // the square shows
    ASSERT_TRUE(receives("y" + dialogue::screenLines()));
    type("24\r");
    ASSERT_TRUE(receives("24" + dialogue::lineWrap));
    type("y\r");
    EXPECT_TRUE(callerSeesScreen({{2, 44, "DECEMBER 2026"}}));
    ASSERT_TRUE(storedUser());
    EXPECT_EQ(storedUser()->isLineDraw, 0) << "frames go out as they are, in UTF-8";

    // A typed UTF-8 character is dropped whole, the keys around it are not.
    type("\x1b[C\r");
    ASSERT_TRUE(callerSees(11, 23, "No items for this day - do you"));
    type("y");
    ASSERT_TRUE(callerSees(1, 31, "Update Calendar Item"));
    press({"\x1b[A", "\x1b[A", "a", "\xc3\xa9", "\xe2\x94\x80", "b"});
    EXPECT_TRUE(callerSeesScreen({{3, 16, "ab "}}));
    type("\x1bOp");
    EXPECT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    leaveTheCalendar();
    expectEndedThroughDone();
}

// A terminal that does not answer is taken for code page 437 once the wait is over; a line set
// to UTF-8 asks nothing.
TEST_F(CallerTerminals, ATerminalThatDoesNotAnswerGetsCodePage437) {
    storeUser({});
    DoorOptions options;
    options.callerAnswers = false;
    start(options);
    EXPECT_TRUE(receives("\r\x1b[6n" + line() + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesScreen({{2, 44, "DECEMBER 2026"}}));
    EXPECT_NE(door->caller().received().find("\xcd\xcd\xcd"), std::string::npos) << "frames in code page 437";
    leaveTheCalendar();
    expectEndedThroughDone();
}

TEST_F(CallerTerminals, ALineSetToUtf8AsksNothing) {
    storeUser({});
    DoorOptions options;
    options.callerAnswers = false;
    options.callerUtf8 = true;
    options.lineOptions = ",utf8";
    start(options);
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesScreen({{2, 44, "DECEMBER 2026"}}));
    leaveTheCalendar();
    expectEndedThroughDone();
}

}  // namespace
}  // namespace vandara::test
