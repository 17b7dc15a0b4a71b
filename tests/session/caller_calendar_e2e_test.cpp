// A caller in the calendar of the real door: moving the highlight, opening a day, adding an item
// with text, viewing it; the keys and sequences the idle loop turns into keys, redraws and floods.
// After each screen settles the caller's rows 1 to 23 are the local console's.
#include "caller_session_fixture.h"
#include "values/strings.h"

namespace vandara::test {
namespace {

class CallerInTheCalendar : public CallerSession {
protected:
    // A caller who signed on before with a colour terminal that draws lines, in the month view.
    void SetUp() override {
        CallerSession::SetUp();
        storeItem(platform::civilToDayNumber(2026, 12, 22), "Carol singing");
        storeUser({});
        start();
        ASSERT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
        type("n\r");
        ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
        ASSERT_TRUE(callerSeesTheLocalScreen());
    }
};

TEST_F(CallerInTheCalendar, AddsAnItemWithTextViewsItAndLeaves) {
    EXPECT_TRUE(highlightOn(22)) << "today";
    type("\x1b[C");
    EXPECT_TRUE(highlightOn(23));
    type("\x1b[B");
    EXPECT_TRUE(highlightOn(30));
    type("\x1b[D");
    EXPECT_TRUE(highlightOn(29));

    type("\r");
    EXPECT_TRUE(callerSeesScreen({{11, 23, "No items for this day - do you"}}));
    type("y");
    EXPECT_TRUE(callerSeesScreen({{1, 31, "Update Calendar Item"}, {2, 16, "12/29/26"}}));

    type("\x1b[A\x1b[A");  // round to the description
    typeText("Board meeting at the library");
    type("\x1b[B");  // into the text
    typeText("Bring your own chair.\rAnd a cake.");
    EXPECT_TRUE(callerSeesScreen({{3, 16, "Board meeting at the library"}, {6, 6, "And a cake."}}));
    type("\x1b");
    EXPECT_TRUE(callerSeesScreen({{11, 25, "Choose an option and press Enter:"}}));
    type("s");
    EXPECT_TRUE(callerSees(17, 20, " (1/0) ")) << "the 29th counts its day item";
    EXPECT_TRUE(highlightOn(29));

    type("\r");
    EXPECT_TRUE(callerSeesScreen({{4, 40, "December 29, 2026"}, {5, 15, "Board meeting at the library"}}));
    type("v");
    EXPECT_TRUE(callerSeesScreen({{3, 6, kName},
                                  {4, 6, "BOARD MEETING AT THE LIBRARY"},
                                  {6, 6, "Bring your own chair."},
                                  {7, 6, "And a cake."}}));
    type("\x1b");
    EXPECT_TRUE(callerSeesScreen({{5, 15, "Board meeting at the library"}}));
    type("\x1b");
    EXPECT_TRUE(highlightOn(29));
    leaveTheCalendar();
    expectEndedThroughDone();

    std::optional<ItemRecord> added;
    std::string text;
    withOpen({&files::ITEMS, &files::MEMO}, [&] {
        files::ITEMS.setToStart();
        for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next())
            if (ITM.s70Desc == "Board meeting at the library") added = ITM;
        if (!added) return;
        MMO.ilID = added->ilID;
        files::MEMO.get(MMO_IDKey);
        if (rt::errorCode() == 0)
            text = rt::clip(std::string(MMO.s70Line[0].view())) + "|" + rt::clip(std::string(MMO.s70Line[1].view()));
    });
    ASSERT_TRUE(added);
    EXPECT_EQ(added->s40UserName, kName);
    EXPECT_EQ(added->ilEventDate, platform::civilToDayNumber(2026, 12, 29));
    EXPECT_EQ(added->s1Announced, "Y") << "listed in the new-items bulletin";
    EXPECT_EQ(text, "Bring your own chair.|And a cake.");
}

// ESC ESC [ A: Esc leaves the day list, then Up moves the month's highlight.
TEST_F(CallerInTheCalendar, EscEscBracketAIsEscThenUp) {
    type("\r");
    EXPECT_TRUE(callerSees(5, 15, "Carol singing"));
    type("\x1b\x1b[A");
    EXPECT_TRUE(highlightOn(15));
    leaveTheCalendar();
    expectEndedThroughDone();
}

// Sequences that stand for no key (ESC [ Z, and what terminals send for Alt-S) change nothing:
// no key reaches the calendar, and no byte sequence opens the sysop menu.
TEST_F(CallerInTheCalendar, SequencesOfNoKeyGiveNothing) {
    const TextScreen::Cells before = shownCells(door->caller().screen());
    for (const char* sequence : {"\x1b[Z", "\x1bS", "\x1bs", "\x1b[1;3S"}) {
        type(sequence);
        EXPECT_TRUE(callerSeesTheLocalScreen()) << visible(sequence);
        TextScreen::Cells now = shownCells(door->caller().screen());
        std::copy_n(before.begin(), TextScreen::kCols, now.begin());  // row 1's time notice may move on
        const int changed = firstDifferentRow(before, now, kMirroredRows);
        EXPECT_EQ(changed, -1) << visible(sequence) << " changed row " << changed + 1;
    }
    EXPECT_TRUE(highlightOn(22));
    leaveTheCalendar();
    expectEndedThroughDone();
}

// Ctrl-C and ESC O P bring a caller whose screen was spoilt (line noise) back in step.
TEST_F(CallerInTheCalendar, CtrlCAndEscOPRedrawTheCallersScreen) {
    for (const char* redraw : {"\x03", "\x1bOP"}) {
        door->caller().disturb("\x1b[2J\x1b[5;5Hnoise");
        ASSERT_GE(firstDifferentRow(shownCells(door->console().screen()), shownCells(door->caller().screen()),
                                    kMirroredRows),
                  0)
            << "the noise shows";
        door->caller().setMark();
        type(redraw);
        EXPECT_TRUE(receives("\x1b[0m\x1b[H", true)) << visible(redraw) << ": a full redraw";
        EXPECT_TRUE(highlightOn(22)) << visible(redraw);
    }
    leaveTheCalendar();
    expectEndedThroughDone();
}

// More than 40 characters waiting at once, with a sequence among them, are all thrown away. They
// pile up while the door waits for another node's hold on the control record (to number the new
// item), and would otherwise go up into the description and be typed there.
TEST_F(CallerInTheCalendar, AFloodOfInputIsThrownAway) {
    type("\x1b[C");
    EXPECT_TRUE(highlightOn(23));
    type("\r");
    EXPECT_TRUE(callerSees(11, 23, "No items for this day - do you"));
    withOpen({&files::CONTROL}, [&] {
        files::CONTROL.hold();
        files::CONTROL.get(1);
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        type("y");
        // The form stands on the local console while the door waits for the hold to number it.
        ASSERT_TRUE(door->waitFor([&] { return consoleText(0, 30, 20) == "Update Calendar Item"; }, 30s));
        type("\x1b[A" + std::string(47, 'Z'));
        ASSERT_TRUE(door->waitTaken()) << "the door's line has taken every byte";
        // From the line the bytes go into the door's ring one at a time at 38400 bits per second,
        // 50 of them in 13 ms; nothing outside the door shows when the last is in.
        door->waitFor([] { return false; }, 300ms);
        files::CONTROL.release();
    });
    EXPECT_TRUE(callerSeesScreen({{1, 31, "Update Calendar Item"}}));
    for (int row = 0; row < kMirroredRows; ++row)
        EXPECT_EQ(rowOf(door->caller().screen(), row).find('Z'), std::string::npos) << "row " << row + 1;
    type("\x1bOp");  // F10: leave without saving
    EXPECT_TRUE(highlightOn(23));
    leaveTheCalendar();
    expectEndedThroughDone();
}

}  // namespace
}  // namespace vandara::test
