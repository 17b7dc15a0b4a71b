// The local console while the program works without waiting for a key: the real door on a pty
// as its terminal, read into libvterm, shows the screen as the work changes it.
#include <regex>

#include "caller_session_fixture.h"

namespace vandara::test {
namespace {

class ConsoleWhileBusy : public CallerSession {
protected:
    bool consoleShows(std::string_view text) const {
        for (int row = 0; row < TextScreen::kRows; ++row)
            if (door->console().screen().rowText(row).find(text) != std::string::npos) return true;
        return false;
    }
    ::testing::AssertionResult waitForConsole(std::string_view text) {
        if (door->waitFor([&] { return consoleShows(text); }, 30s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the console never showed \"" << text << "\"";
    }
    // The number after "Adding Record " on the console, when it shows one.
    std::optional<int> addingRecord() const {
        static const std::regex shown("Adding Record ([0-9]+)");
        for (int row = 0; row < TextScreen::kRows; ++row) {
            std::smatch match;
            const std::string text = door->console().screen().rowText(row);
            if (std::regex_search(text, match, shown)) return std::stoi(match[1]);
        }
        return std::nullopt;
    }
};

// Thirty years of daily events take a long while; the console counts them as they are written,
// long before the run ends, and not only when it next waits for a key.
TEST_F(ConsoleWhileBusy, ARecurringRunShowsItsCountRising) {
    DoorOptions local;
    local.arguments = {"/LOCAL"};
    start(local);
    ASSERT_TRUE(waitForConsole("Welcome To The Vandara!"));
    door->console().send("\x1bs");  // Alt-S
    ASSERT_TRUE(waitForConsole("Verify Calendar"));
    door->console().send("E");
    ASSERT_TRUE(waitForConsole("Schedule Recurring Events"));
    ASSERT_TRUE(waitForConsole("Daily")) << "the form's title may come before its menu";
    door->console().send("D");
    ASSERT_TRUE(waitForConsole("Daily"));
    // Each field once the form's cursor stands at its start: the time 23 columns right of "Daily",
    // the dates a row below (the starting date 33 columns to the left) and the description under
    // the starting date.
    const VtermTerminal& screen = door->console().screen();
    const auto cursorAt = [&](int row, int col) {
        return door->waitFor([&] { return screen.cursorRow() == row && screen.cursorCol() == col; }, 30s);
    };
    int row = 0;
    while (row < TextScreen::kRows && rowOf(screen, row).find("Daily") == std::string::npos) ++row;
    ASSERT_LT(row, TextScreen::kRows) << "no menu of Daily and Weekly";
    const int col = static_cast<int>(rowOf(screen, row).find("Daily")) + 23;
    const struct {
        const char* keys;
        int row, col;
    } fields[] = {{"1900\r", row, col}, {"010120\r", row + 1, col - 33}, {"123149\r", row + 1, col},
                  {"Choir practice\r", row + 2, col - 33}};
    for (const auto& field : fields) {
        ASSERT_TRUE(cursorAt(field.row, field.col)) << "the cursor never came to the field for " << visible(field.keys)
                                                    << ": it stands at row " << screen.cursorRow() + 1 << ", column "
                                                    << screen.cursorCol() + 1;
        door->console().send(field.keys);
    }
    ASSERT_TRUE(door->waitFor([&] { return screen.cursorRow() != row + 2; }, 30s)) << "the description was left";
    door->console().send("\t\r");  // to the confirmation, and take it
    ASSERT_TRUE(waitForConsole("Do you want to schedule this item? Y/N"));
    door->console().send("y");

    int rises = 0;
    std::optional<int> last;
    const bool counted = door->waitFor([&] {
        const std::optional<int> now = addingRecord();
        if (now && last && *now > *last) ++rises;
        if (now) last = now;
        return rises >= 3 || consoleShows("Done! Press a key");
    }, 60s);
    EXPECT_TRUE(counted) << door->console().screen().rowText(12);
    EXPECT_GE(rises, 3) << "the count rose on the console while the run went on";
    EXPECT_FALSE(consoleShows("Done! Press a key")) << "seen before the run ended";
}

// A day of 20,000 items takes a while to write; meanwhile the console shows the box.
TEST_F(ConsoleWhileBusy, ABulletinRunShowsItsBox) {
    const int32_t today = platform::civilToDayNumber(2026, 12, 22);  // kNow
    withOpen({&files::ITEMS, &files::MEMO}, [&] {
        files::ITEMS.beginBatch();
        files::MEMO.beginBatch();
        for (int i = 1; i <= 20000; ++i) {
            clear(ITM);
            ITM.ilID = i;
            ITM.s40UserName = "A CALLER:SOMEWHERE";
            ITM.ilEventDate = today;
            ITM.ilEventTime = 1 + (i % 1440) * 6000;
            ITM.ilRemoveAfter = today;
            ITM.s70Desc = "Event " + std::to_string(i) + " of a busy day";
            ITM.s1Announced = "Y";
            files::ITEMS.add();
            clear(MMO);
            MMO.ilID = i;
            MMO.s70Line[0] = "Its text, in three lines";
            MMO.s70Line[2] = "after a blank one.";
            files::MEMO.add();
        }
        files::MEMO.endBatch();
        files::ITEMS.endBatch();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    });
    DoorOptions bulletinRun;
    bulletinRun.arguments = {"/TODAYBULL"};
    start(bulletinRun);
    EXPECT_TRUE(waitForConsole("Generating Bulletin(s)"));
    const std::optional<int> status = door->waitForExit(120s);
    ASSERT_TRUE(status) << "the bulletin run did not end";
    EXPECT_EQ(*status, 0) << door->standardError();
    std::ifstream bulletin(dir.path() / "todaycal.asc", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(bulletin)), {});
    EXPECT_NE(text.find("Event 20000 of a busy day"), std::string::npos) << "the run listed the whole day";
}

}  // namespace
}  // namespace vandara::test
