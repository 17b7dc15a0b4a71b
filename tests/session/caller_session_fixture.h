// The caller session end to end: the real door started as a BBS starts it, its COM port a pty whose
// other side is the caller's terminal (libvterm), its controlling terminal a second pty on which
// the local console draws (libvterm too). The fixture starts it in a fresh data directory, plays
// the caller and compares the caller's screen with the local one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "items/day_counts.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "remote/screen_mirror_encoder.h"
#include "support/door_process.h"
#include "support/program_run.h"
#include "support/temp_directory.h"
#include "support/vterm_cp437.h"

namespace vandara::test {

using namespace std::chrono_literals;
using platform::TextScreen;

inline constexpr int kMirroredRows = 23;                    // rows 24 and 25 stay local
inline const std::string kName = "JOHN SMITH:SPRINGFIELD";  // lines 10 and 11 of the typical drop file
inline const std::string kAnnouncedItem = "New Year's concert on the green";
inline const char* const kNow = "2026-12-22 10:00:00";  // a Tuesday; the 1st of the month was one too
inline const std::string kClosingLines = "Session Over\n\n\rGenerating Bulletin\n\n\rProgram Completed Normally\n\r";
inline const std::string kLastTexts =
    "\x1b[2J Generating Bulletin, please wait\n\r\x1b[2J Leaving Vandara, please wait\n\r";

inline std::string line(std::string_view text = {}) { return std::string(text) + "\n\r"; }

inline std::string emptyLines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\n\r";
    return out;
}

// Control bytes as \xNN, for failure messages.
inline std::string visible(std::string_view bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    return out;
}

// What the sign-on sends for each of its steps, up to the question that ends the step.
namespace dialogue {
// VT100-type terminals leave the cursor where it was on ESC [2J: the sign-on homes it after each.
inline const std::string clear = "\x1b[2J\x1b[H";
// Before the first question: to column 1 and where is the cursor; then one character in UTF-8 and
// again, which a PC-font terminal shows as two; then the two cells blanked and the cursor back at
// the top.
inline const std::string cp437Probe = "\r\x1b[6n\xc3\xa9\x1b[6n\x1b[1;1H  \x1b[1;1H";
inline const std::string opening = cp437Probe + line();
inline const std::string reconfigure = line("If you have changed terminal emulations or gone from monochrome to") +
                                       "color you may need to re-configure. Do you want to do this now? y/n: ";
inline const std::string ready =
    emptyLines(2) + line("To make sure that your terminal displays the calendar correctly,") +
    line("I need to ask you a few questions about your terminal emulation.") +
    line("To proceed, you should be using ANSI or VT100/102 emulation.") + line() + "Do you want to continue? y/n ";
inline const std::string cursorTest = clear + line("1") + line("2") + line("3") + line("4") + line("5") +
                                      line("6") + line("7") + line("8") + line("9") + line("10") + emptyLines(2) +
                                      "\x1b[5;3H" + "     Is this text on line 5? y/n: ";
inline const std::string cursorFailed = emptyLines(12) +
                                        line("Your emulation does not conform to the ANSI or VT100/102 standard,") +
                                        line("so you will not be able to access this system.") + line() +
                                        "You can rerun this test. Answer Y to try again, N to log off: ";
inline const std::string colours =
    line() + line("\x1b[0m") + line("\x1b[30;42m This line should be black type on a green background\x1b[0m") +
    line("\x1b[1;37;41m This line should be white type on a red background \x1b[0m") +
    line("\x1b[1;33;44m This line should be yellow type on a blue background\x1b[0m") + line() + line("\x1b[0m") +
    "Are the above lines in the colors they say they are? y/n ";
// The square of line-drawing characters, a row a line (the blanks after it are not sent).
inline const std::string square = line("\x1b[1m") + line() +
                                  line("   \xDC\xDC\xDC\xDC\xDC\xDC\xDC") +
                                  line("   \xDB     \xDB") +
                                  line("   \xDB     \xDB") +
                                  line("   \xDF\xDF\xDF\xDF\xDF\xDF\xDF") + line() +
                                  line("Do you see a square drawn with a thick line? y/n") +
                                  "Answer \"n\" if you see foreign characters.) ";
inline std::string screenLines() {
    std::string out = clear;
    for (int n = 24; n >= 2; --n) out += line(std::to_string(n));
    return out + "What is the number at the top of the screen ?: ";
}
inline const std::string tooFewLines = line() + line("You must be able to display at least 23 lines on your screen.") +
                                       "Answer Y to run this test again, N to log off: ";
inline const std::string lineWrap = line() + line(std::string(78, '.') + "8081") + emptyLines(2) +
                                    line("Does the number 80 appear at the far right edge of your screen,") +
                                    "and the number 81 on the line below at the far left edge? y/n :";
}  // namespace dialogue

// The month view as the fixture's clock shows it: December 2026, whose 1st is a Tuesday. A day's
// number stands in its cell's first row, the highlight over it (rows and columns from 1).
struct GridCell {
    int row, col;
};
inline GridCell cellOfDecember(int day) {
    const int position = 2 + day - 1;  // from 0, two blank cells before the 1st
    return {4 + 3 * (position / 7), 5 + 8 * (position % 7)};
}
inline constexpr uint8_t kHighlight = 0x5A;  // light green on magenta, under the identity table

struct StoredTerminal {
    int16_t lineDraw = 0, color = 1, lineWrap = 1, screenLines = 24;
};

class CallerSession : public ::testing::Test {
protected:
    void SetUp() override {
        const auto failure = installDataFiles(dir.path());
        ASSERT_FALSE(failure) << *failure;
        // Added by another node and not yet announced: the bulletin at the session's end lists it.
        storeItem(platform::civilToDayNumber(2099, 1, 1), kAnnouncedItem);
    }

    // An item added by another caller, counted into its date.
    void storeItem(int32_t date, std::string_view desc) {
        withOpen({&files::CONTROL, &files::ITEMS, &files::CAL}, [&] {
            clear(ITM);
            ITM.ilID = NEXTID("I");
            ITM.s40UserName = "ANOTHER CALLER:ELSEWHERE";
            ITM.ilEventDate = date;
            ITM.ilRemoveAfter = date;
            ITM.s70Desc = desc;
            files::ITEMS.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
            UPDCALFILE("A");
        });
    }

    void start(DoorOptions options = {}) {
        writeDoorSys(dir.path(), doorSys);
        startDoor(std::move(options));
    }

    // The door started without a DOOR.SYS of the fixture's: the test has put the drop file where
    // its BBS puts it.
    void startDoor(DoorOptions options) {
        const bool clockGiven = std::any_of(options.environment.begin(), options.environment.end(),
                                            [](const auto& setting) { return setting.first == "VANDARA_CLOCK"; });
        if (!clockGiven) options.environment.emplace_back("VANDARA_CLOCK", kNow);
        door = std::make_unique<DoorProcess>(dir.path(), options);
    }

    // A caller who signed on before, with these terminal settings.
    void storeUser(const StoredTerminal& t) {
        withOpen({&files::USERS}, [&] {
            clear(USR);
            USR.s40UserName = callerName;
            USR.isLineDraw = t.lineDraw;
            USR.isColor = t.color;
            USR.isLineWrap = t.lineWrap;
            USR.isScreenLines = t.screenLines;
            USR.ibConfigured = 1;
            USR.s32Colors = t.color ? deliveredControlRecord().s32AnsiColors : deliveredControlRecord().s32BasicColors;
            files::USERS.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        });
    }

    // The caller's user record as the door left it.
    std::optional<UserRecord> storedUser() {
        std::optional<UserRecord> found;
        withOpen({&files::USERS}, [&] {
            clear(USR);
            USR.s40UserName = callerName;
            files::USERS.get(USR_UserNameKey);
            if (rt::errorCode() == 0) found = USR;
        });
        return found;
    }

    // The caller receives exactly these bytes next (and nothing else meanwhile), or with `more`
    // these bytes first.
    ::testing::AssertionResult receives(std::string_view bytes, bool more = false) {
        PtyTerminal& caller = door->caller();
        door->waitFor([&] { return caller.sinceMark().size() >= bytes.size(); }, 30s);
        const std::string got(more ? caller.sinceMark().substr(0, bytes.size()) : caller.sinceMark());
        caller.setMark();
        if (got == bytes) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "expected \"" << visible(bytes) << "\"\n     got \"" << visible(got) << "\"";
    }

    // Nothing reaches the caller for a while.
    ::testing::AssertionResult receivesNothing() {
        door->settle();
        const std::string got(door->caller().sinceMark());
        if (got.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the caller received \"" << visible(got) << "\"";
    }

    void type(std::string_view keys) { door->caller().send(keys); }

    // Each key on its own, as a person presses them: the next once the door has read the last.
    void press(std::initializer_list<std::string_view> keys) {
        for (std::string_view key : keys) {
            type(key);
            ASSERT_TRUE(door->waitTaken()) << "the door never read " << visible(key);
        }
    }

    // A caller who signed on before, in the month view.
    void startInTheCalendar(const StoredTerminal& terminal = {}, DoorOptions options = {}) {
        storeUser(terminal);
        start(options);
        ASSERT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
        type("n\r");
        ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    }

    // A new caller's sign-on, answered yes up to the screen-height question.
    void signOnUpToTheLineCount(DoorOptions options = {}) {
        start(std::move(options));
        ASSERT_TRUE(receives(dialogue::opening + dialogue::ready));
        for (const std::string& next : {dialogue::cursorTest, dialogue::clear + dialogue::colours, dialogue::square}) {
            type("y\r");
            ASSERT_TRUE(receives("y" + next));
        }
        type("y\r");
        ASSERT_TRUE(receives("y" + dialogue::screenLines()));
    }

    // Yes to the line-wrap question, and out of the calendar: the user record keeps 24 lines.
    void answerTheLineWrapAndLeave() {
        type("y\r");
        EXPECT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
        leaveTheCalendar();
        expectEndedThroughDone();
        ASSERT_TRUE(storedUser());
        EXPECT_EQ(storedUser()->isScreenLines, 24);
    }

    // The session log as it stands, in the data directory.
    std::string sessionLog() const {
        std::ifstream file(dir.path() / "VANDARA.LOG");
        return std::string((std::istreambuf_iterator<char>(file)), {});
    }

    // Typed as a person types into blank fields, a few characters at a time, each few once the
    // caller's screen has echoed them: more than 20 waiting at once are cut back by the door's
    // limit on type-ahead.
    void typeText(std::string_view text) {
        for (size_t at = 0; at < text.size(); at += 8) {
            const std::string_view chunk = text.substr(at, 8);
            const size_t from = door->caller().received().size();
            type(chunk);
            const auto echoed = [&] {
                const std::string_view got = std::string_view(door->caller().received()).substr(from);
                size_t next = 0;
                for (const char c : chunk) {
                    if (c <= ' ') continue;  // Enter moves on, a blank into a blank field shows nothing
                    next = got.find(c, next);
                    if (next == std::string_view::npos) return false;
                    ++next;
                }
                return true;
            };
            if (!door->waitFor(echoed, 30s)) ADD_FAILURE() << "the caller's screen never echoed \"" << visible(chunk) << "\"";
        }
    }

    // The step field of the local sign-on window.
    ::testing::AssertionResult localStepReads(std::string_view text) {
        const auto shown = [&] { return consoleText(11, 18, text.size()) == text; };
        if (door->waitFor(shown, 30s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the local step field reads \"" << consoleText(11, 18, 58) << "\"";
    }

    std::string consoleText(int row, int col, size_t length) const {
        return rowOf(door->console().screen(), row).substr(col, length);
    }
    std::string callerText(int row, int col, size_t length) const {
        return rowOf(door->caller().screen(), row).substr(col, length);
    }

    // The caller's rows 1 to 23 come to be the local console's while both screens hold still,
    // with the line-drawing characters as the caller gets them when they are translated.
    // A monochrome caller's terminal has the characters only.
    ::testing::AssertionResult callerSeesTheLocalScreen(bool translated = false, bool colours = true,
                                                        const std::function<bool()>& also = [] { return true; }) {
        TextScreen::Cells local, caller;
        int row = -1;
        const auto same = [&] {
            local = shownCells(door->console().screen());
            if (translated) bbs1::translateLineDrawing(local);
            caller = shownCells(door->caller().screen());
            if (!colours)
                for (TextScreen::Cells* cells : {&local, &caller})
                    for (platform::ScreenCell& cell : *cells) cell.attr = 0;
            row = firstDifferentRow(local, caller, kMirroredRows);
            return row < 0 && also();
        };
        if (door->waitForSteady(same)) return ::testing::AssertionSuccess();
        if (row < 0) return ::testing::AssertionFailure() << "the screens never held still as expected";
        return ::testing::AssertionFailure()
               << "row " << row + 1 << " differs\n local: " << cp437ToUtf8(rowOf(local, row))
               << "\ncaller: " << door->caller().screen().rowText(row);
    }

    // The highlight stands on that day, on both screens.
    ::testing::AssertionResult highlightOn(int day) {
        std::string wrong;
        const auto onlyThatDay = [&] {
            for (int d = 1; d <= 31; ++d) {
                const GridCell cell = cellOfDecember(d);
                const bool lit = door->caller().screen().cell(cell.row - 1, cell.col - 1).attr == kHighlight;
                if (lit != (d == day)) {
                    wrong = "the " + std::to_string(d) + (lit ? "th is" : "th is not") + " highlighted";
                    return false;
                }
            }
            return true;
        };
        if (auto same = callerSeesTheLocalScreen(false, true, onlyThatDay); !same)
            return wrong.empty() ? same : ::testing::AssertionFailure() << wrong;
        return ::testing::AssertionSuccess();
    }

    // Esc in the month view, and yes to the question whether to leave.
    void leaveTheCalendar() {
        type("\x1b");
        EXPECT_TRUE(callerSees(4, 22, "Are you sure you want to exit?  y/n"));
        type("y");
    }

    // Texts on the caller's screen (rows and columns from 1), each in its own time, and then
    // the caller's rows 1 to 23 the local console's.
    struct Shown {
        int row, col;
        std::string text;
    };
    ::testing::AssertionResult callerSeesScreen(std::initializer_list<Shown> texts) {
        for (const Shown& t : texts)
            if (auto seen = callerSees(t.row, t.col, t.text); !seen) return seen;
        return callerSeesTheLocalScreen();
    }

    // A text on the caller's screen (rows and columns from 1), in its own time.
    ::testing::AssertionResult callerSees(int row, int col, std::string_view text) {
        if (door->waitFor([&] { return callerText(row - 1, col - 1, text.size()) == text; }, 30s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "row " << row << " reads \"" << cp437ToUtf8(rowOf(door->caller().screen(), row - 1)) << "\"";
    }

    // The door has ended through DONE after a caller session: closing lines, the new-items
    // bulletin, status 0.
    void expectEndedThroughDone() {
        const std::optional<int> status = door->waitForExit(30s);
        ASSERT_TRUE(status) << "the door did not end";
        EXPECT_EQ(*status, 0) << door->standardError();
        EXPECT_EQ(door->standardOutput(), kClosingLines);
        for (const char* bulletin : {"newcal.asc", "newcal.ans"}) {
            std::ifstream file(dir.path() / bulletin, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), {});
            EXPECT_NE(text.find(kAnnouncedItem), std::string::npos) << bulletin << " does not list the new item";
        }
    }

    static std::string rowOf(const TextScreen::Cells& cells, int row) {
        std::string text;
        for (int col = 0; col < TextScreen::kCols; ++col)
            text += static_cast<char>(cells[static_cast<size_t>(row * TextScreen::kCols + col)].ch);
        return text;
    }
    static std::string rowOf(const VtermTerminal& screen, int row) { return rowOf(shownCells(screen), row); }

    // The data files as another node has them open, while the body runs.
    void withOpen(std::initializer_list<rt::RecordFile*> files, const std::function<void()>& body) {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        bool opened = true;
        for (rt::RecordFile* file : files) {
            file->open();
            if (rt::errorCode() != 0) {
                ADD_FAILURE() << file->fileName() << ": " << rt::errorText();
                opened = false;
            }
        }
        if (opened) body();
        for (rt::RecordFile* file : files) file->close();
        std::filesystem::current_path(previous);
    }

    TempDirectory dir;
    std::vector<std::string> doorSys = typicalDoorSys();
    std::string callerName = kName;  // as the drop file names the caller
    std::unique_ptr<DoorProcess> door;
};

}  // namespace vandara::test
