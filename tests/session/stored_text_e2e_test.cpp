// Text in the data files that another writer stored (an import, a restored file, another tool)
// holding control bytes and terminal sequences, shown to a caller of the real door: it cannot
// drive the caller's terminal or the bulletins' readers. A code page 437 caller sees a blank for
// each control byte, a UTF-8 caller its glyph; the sysop's screen keeps the glyph.
#include "caller_session_fixture.h"
#include "items/item_text.h"
#include "platform/cp437.h"
#include "values/strings.h"

namespace vandara::test {
namespace {

// What the planted item holds: a retitling, a screen clear, a bell, NUL, the 8-bit CSI and OSC,
// and DLE, which the door itself uses to mark a byte to be shown.
const std::string kDesc =
    std::string("Fair\x1b]2;PWNED\x07|\x1b[2J|\x9b" "31m|") + std::string(1, '\0') + "|\x9d" "0;X\x9c|\x10|end";
const std::string kTextLine = "Bring\x1b[H\x1b[J cake\x1b]0;ICON\x07.\x1b[6n";

// A stored text as a code page 437 caller must see it: a blank for every control byte.
std::string blanked(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (platform::isControlByte(static_cast<uint8_t>(c))) c = ' ';
    return out;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class StoredControlBytes : public CallerSession, public ::testing::WithParamInterface<bool> {
protected:
    bool utf8() const { return GetParam(); }

    void SetUp() override {
        CallerSession::SetUp();
        withOpen({&files::CONTROL, &files::ITEMS, &files::MEMO, &files::CAL}, [&] {
            clear(ITM);
            ITM.ilID = NEXTID("I");
            ITM.s40UserName = "ANOTHER CALLER:ELSEWHERE";
            ITM.ilEventDate = platform::civilToDayNumber(2026, 12, 22);
            ITM.ilRemoveAfter = ITM.ilEventDate;
            ITM.s70Desc = kDesc;
            files::ITEMS.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
            UPDCALFILE("A");
            GETMEMO(ITM.ilID, "U");
            MMO.s70Line[0] = kTextLine;
            MMO.s70Line[1] = std::string("\x1b", 1);
            files::MEMO.rewrite();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        });
        storeUser({});
        DoorOptions options;
        options.callerUtf8 = utf8();
        if (utf8()) options.lineOptions = ",utf8";
        start(options);
        ASSERT_TRUE(receives(utf8() ? line() + dialogue::reconfigure : dialogue::opening + dialogue::reconfigure));
        type("n\r");
        ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
        door->caller().setMark();  // the sign-on's own sequences are behind
    }

    // The caller's rows 1 to 23 are the local console's, every control byte there a blank to a
    // code page 437 caller, and its own glyph (the same cell) to a UTF-8 one.
    ::testing::AssertionResult callerSeesTheStoredText() {
        TextScreen::Cells local, caller;
        int row = -1;
        const auto same = [&] {
            local = shownCells(door->console().screen());
            if (!utf8())
                for (platform::ScreenCell& cell : local)
                    if (platform::isControlByte(cell.ch)) cell.ch = ' ';
            caller = shownCells(door->caller().screen());
            row = firstDifferentRow(local, caller, kMirroredRows);
            return row < 0;
        };
        if (door->waitForSteady(same)) return ::testing::AssertionSuccess();
        if (row < 0) return ::testing::AssertionFailure() << "the screens never held still";
        return ::testing::AssertionFailure()
               << "row " << row + 1 << " differs\n local: " << cp437ToUtf8(rowOf(local, row))
               << "\ncaller: " << door->caller().screen().rowText(row);
    }

    // A text at (row, col) from 1 on both screens: the local one holds its bytes as stored.
    void expectShown(int row, int col, const std::string& stored) {
        std::string glyphs = stored;
        for (char& c : glyphs)
            if (c == '\0') c = ' ';  // NUL shows as a blank, as the PC shows it
        EXPECT_EQ(consoleText(row - 1, col - 1, stored.size()), glyphs) << "the local screen keeps each glyph";
        EXPECT_EQ(callerText(row - 1, col - 1, stored.size()), utf8() ? glyphs : blanked(stored))
            << "caller's row " << row << ": " << door->caller().screen().rowText(row - 1);
    }
};

TEST_P(StoredControlBytes, AreBlanksOrGlyphsOnTheCallersScreenAndBlanksInTheBulletins) {
    type("\r");
    ASSERT_TRUE(callerSees(5, 15, "Fair"));
    EXPECT_TRUE(callerSeesTheStoredText());
    expectShown(5, 15, kDesc.substr(0, 56));  // as much as the day list's column shows

    type("v");
    ASSERT_TRUE(callerSees(4, 6, "FAIR"));
    EXPECT_TRUE(callerSeesTheStoredText());
    expectShown(4, 6, upper(kDesc));
    expectShown(6, 6, kTextLine);

    const VtermTerminal& screen = door->caller().screen();
    EXPECT_EQ(screen.title(), "") << "the window was retitled";
    EXPECT_EQ(screen.iconName(), "");
    EXPECT_FALSE(screen.rang()) << "the stored bell rang";
    // Nor did anything stored reach the line as a control: no title, no question the terminal
    // would answer as if typed, no bell; to a code page 437 caller no 8-bit control either.
    const std::string_view sent = door->caller().sinceMark();
    std::vector<std::string> never = {"\x1b]", "\x1b[6n", "\x07"};
    if (!utf8()) never.insert(never.end(), {"\x9b", "\x9d", std::string(1, '\0'), "\x10"});
    for (const std::string& bytes : never) EXPECT_EQ(sent.find(bytes), std::string::npos) << visible(bytes);

    type("\x1b");
    ASSERT_TRUE(callerSees(5, 15, "Fair"));
    type("\x1b");
    leaveTheCalendar();
    expectEndedThroughDone();

    // The new-items bulletin lists the item with a blank for each control byte, in both files;
    // the only sequences in the ANSI file are its own colours.
    for (const char* name : {"newcal.asc", "newcal.ans"}) {
        SCOPED_TRACE(name);
        std::string text = fileContents(dir.path() / name);
        EXPECT_NE(text.find(blanked(kDesc)), std::string::npos) << visible(text);
        EXPECT_NE(text.find(rt::clip(blanked(kTextLine))), std::string::npos) << visible(text);
        for (const char* own : {"\x1b[1;37;44m", "\x1b[5m", "\x1b[0m"})
            for (size_t at; (at = text.find(own)) != std::string::npos;) text.erase(at, std::string_view(own).size());
        for (const char c : text)
            EXPECT_FALSE(platform::isControlByte(static_cast<uint8_t>(c)) && c != '\r' && c != '\n')
                << "byte " << int{static_cast<uint8_t>(c)};
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, StoredControlBytes, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Utf8" : "CodePage437"; });

}  // namespace
}  // namespace vandara::test
