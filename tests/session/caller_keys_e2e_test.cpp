// Keys as today's terminals send them, on the real door: the bytes each terminal's terminfo entry
// gives for Backspace, Del and the Linux console's F1 to F5, in the month view, a field, the
// form's date and the sign-on's line count; pastes, small and huge; and the character-set probe
// from the last column of a terminal that does not wrap.
#include <thread>

#include "caller_session_fixture.h"
#include "platform/host_line.h"

namespace vandara::test {
namespace {

constexpr const char* kLeft = "\x1b[D";  // kcub1 in its normal form, every terminal here

class TodaysTerminals : public CallerSession {
protected:
    // From the month view, the item form for the 23rd, which has no items; the cursor in its date.
    void openTheFormOnThe23rd() {
        type("\x1b[C\r");
        ASSERT_TRUE(callerSees(11, 23, "No items for this day - do you"));
        type("y");
        ASSERT_TRUE(callerSees(1, 31, "Update Calendar Item"));
    }
    // Round from the date to the description.
    void toTheDescription() { press({"\x1b[A", "\x1b[A"}); }

    // Esc on the form, the changes lost, and out of the calendar.
    void loseTheFormAndLeave() {
        type("\x1b");
        ASSERT_TRUE(callerSees(11, 25, "Choose an option and press Enter:"));
        type("l");
        ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
        leaveTheCalendar();
        expectEndedThroughDone();
    }

    // The caller's rows 1 to 23 the local console's and as they were before, but for row 1's time
    // notice: the keys did nothing.
    ::testing::AssertionResult nothingChangesFor(std::initializer_list<std::string_view> keys) {
        if (auto same = callerSeesTheLocalScreen(); !same) return same;
        const TextScreen::Cells before = shownCells(door->caller().screen());
        for (std::string_view key : keys) {
            type(key);
            if (!door->waitTaken()) return ::testing::AssertionFailure() << "the door never read " << visible(key);
        }
        if (auto same = callerSeesTheLocalScreen(); !same) return same;
        TextScreen::Cells now = shownCells(door->caller().screen());
        std::copy_n(before.begin(), TextScreen::kCols, now.begin());
        if (const int row = firstDifferentRow(before, now, kMirroredRows); row >= 0)
            return ::testing::AssertionFailure() << "row " << row + 1 << " changed: " << door->caller().screen().rowText(row);
        return ::testing::AssertionSuccess();
    }

    // The items stored with that description.
    std::vector<ItemRecord> itemsCalled(std::string_view desc) {
        std::vector<ItemRecord> found;
        withOpen({&files::ITEMS}, [&] {
            files::ITEMS.setToStart();
            for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next())
                if (ITM.s70Desc == desc) found.push_back(ITM);
        });
        return found;
    }
};

// What a terminal sends for its Backspace key (terminfo kbs).
struct Backspace {
    const char* name;
    const char* bytes;
};
void PrintTo(const Backspace& b, std::ostream* os) { *os << b.name; }
const Backspace kBackspaces[] = {
    {"Del", "\x7f"},    // kbs=^?: xterm, screen, tmux-256color, linux, rxvt
    {"CtrlH", "\x08"},  // kbs=^H: vt100, ansi, and minicom as it comes
};

class BackspaceAs : public TodaysTerminals, public ::testing::WithParamInterface<Backspace> {};

// "ABello" with the cursor on the e: Backspace takes the B.
TEST_P(BackspaceAs, DeletesTheCharacterBeforeTheCursorInAField) {
    startInTheCalendar();
    openTheFormOnThe23rd();
    toTheDescription();
    typeText("ABello");
    press({kLeft, kLeft, kLeft, kLeft, GetParam().bytes});
    EXPECT_TRUE(callerSeesScreen({{3, 16, "Aello "}}));
    // At the start it has nothing to take, and the cursor stays there.
    press({kLeft, GetParam().bytes, GetParam().bytes, "x"});
    EXPECT_TRUE(callerSeesScreen({{3, 16, "xello "}}));
    loseTheFormAndLeave();
}

// "25", Backspace, "4" answers 24 to the screen-height question: the line-wrap question follows.
TEST_P(BackspaceAs, EditsTheSignOnsLineCount) {
    signOnUpToTheLineCount();
    type("25" + std::string(GetParam().bytes) + "4\r");
    EXPECT_TRUE(receives("25\x08" "4" + dialogue::lineWrap)) << "Backspace echoes as Ctrl-H";
    answerTheLineWrapAndLeave();
}

// The date typed as 12/25, corrected to 12/24 with Backspace, and the item saved on the 24th.
TEST_P(BackspaceAs, CorrectsTheFormsDate) {
    startInTheCalendar();
    openTheFormOnThe23rd();
    EXPECT_TRUE(callerSeesScreen({{2, 16, "12/23/26"}}));
    press({"1", "2", "2", "5", GetParam().bytes, "4"});
    EXPECT_TRUE(callerSeesScreen({{2, 16, "12/24/26"}}));
    toTheDescription();
    typeText("Carols");
    type("\x1b[20~");  // F9: saved
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    leaveTheCalendar();
    expectEndedThroughDone();
    const std::vector<ItemRecord> saved = itemsCalled("Carols");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].ilEventDate, platform::civilToDayNumber(2026, 12, 24));
}

INSTANTIATE_TEST_SUITE_P(Terminals, BackspaceAs, ::testing::ValuesIn(kBackspaces),
                         [](const auto& test) { return std::string(test.param.name); });

// Del as kdch1=\E[3~ (xterm, screen, tmux-256color, linux, rxvt) takes the character under the
// cursor.
TEST_F(TodaysTerminals, DelDeletesTheCharacterUnderTheCursor) {
    startInTheCalendar();
    openTheFormOnThe23rd();
    toTheDescription();
    typeText("ABello");
    press({kLeft, kLeft, kLeft, kLeft, "\x1b[3~"});
    EXPECT_TRUE(callerSeesScreen({{3, 16, "ABllo "}}));
    loseTheFormAndLeave();
}

// The Linux console's F1 to F5 (terminfo linux: kf1=\E[[A to kf5=\E[[E) are keys of their own:
// the month view and a field have no use for them, and none types a letter (A would open the
// about box, C the colour set-up).
TEST_F(TodaysTerminals, TheLinuxConsolesF1ToF5ComeWhole) {
    const std::initializer_list<std::string_view> fKeys = {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E"};
    startInTheCalendar();
    EXPECT_TRUE(nothingChangesFor(fKeys));
    EXPECT_TRUE(highlightOn(22));
    openTheFormOnThe23rd();
    toTheDescription();
    typeText("ab");
    press(fKeys);
    typeText("c");  // after the F-keys have been taken
    EXPECT_TRUE(callerSeesScreen({{3, 16, "abc      "}}));
    loseTheFormAndLeave();
}

// 50,000 bytes pasted into the month view (digits and blanks, which it has no use for) are more
// than any field holds: they are thrown away, and a Right sent after them moves the highlight once,
// at once rather than once the line has carried them all (13 seconds at 38400 bit/s).
TEST_F(TodaysTerminals, AHugePasteIsThrownAwayAndTheNextKeyActsOnce) {
    startInTheCalendar();
    std::string paste;
    while (paste.size() < 50000) paste += "0123456789 ";
    paste.resize(50000);
    type(paste);
    ASSERT_TRUE(door->waitTaken());
    ASSERT_TRUE(door->waitFor([&] { return sessionLog().find("caller input flooded") != std::string::npos; }))
        << sessionLog();
    std::this_thread::sleep_for(2 * platform::HostLine::kFloodPause);  // the caller's next key comes later
    type("\x1b[C");
    EXPECT_TRUE(highlightOn(23));
    leaveTheCalendar();
    expectEndedThroughDone();
}

// 200 characters pasted into the 60-character description: the first 60 fill it, in order; the
// rest does not overwrite its last cell. Backspace then takes that last character.
TEST_F(TodaysTerminals, APasteIntoTheDescriptionKeepsItsHeadAndStopsAtTheFieldsEnd) {
    startInTheCalendar();
    openTheFormOnThe23rd();
    toTheDescription();
    std::string paste;
    for (int i = 0; paste.size() < 200; ++i) paste += "Carols on the green at " + std::to_string(i) + " pm; ";
    paste.resize(200);
    type(paste);
    ASSERT_TRUE(door->waitTaken());
    // Once the last cell is typed and the door has done all it would with the rest.
    ASSERT_TRUE(callerSeesTheLocalScreen(false, true, [&] { return callerText(2, 74, 1) != " "; }));
    EXPECT_EQ(callerText(2, 15, 60), paste.substr(0, 60));
    press({"\x7f"});
    EXPECT_TRUE(callerSeesScreen({{3, 16, paste.substr(0, 59) + " "}}));
    EXPECT_EQ(sessionLog().find("caller input flooded"), std::string::npos) << "no flood: " << sessionLog();
    loseTheFormAndLeave();
}

// A terminal that does not wrap (minicom's default), its cursor left in column 80 by what the BBS
// showed last: the probe starts from column 1, so a UTF-8 terminal is found.
TEST_F(TodaysTerminals, TheProbeFindsUtf8FromColumn80OfATerminalThatDoesNotWrap) {
    DoorOptions options;
    options.callerUtf8 = true;
    options.callerAutowrap = false;
    start(options);
    door->caller().disturb(std::string(80, '='));  // before anything of the door's reaches the screen
    ASSERT_TRUE(receives("\r\x1b[6n\xc3\xa9\x1b[6n\x1b[1;1H \x1b[1;1H" + line() + dialogue::ready))
        << "one cell blanked: the character moved the cursor one column";
    type("n\r");
    EXPECT_TRUE(door->waitForExit(30s));
}

}  // namespace
}  // namespace vandara::test
