// The caller session end to end: the real door started as a BBS starts it, its COM port a pty whose
// other side is the caller's terminal (libvterm), its controlling terminal a second pty on which
// the local console draws (libvterm too). The sign-on dialogue byte for byte, the stored terminal
// settings, the caller's screen against the local one, the time limit and the ways out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "remote/bbs_1_encoder.h"
#include "runtime/errors.h"
#include "support/door_process.h"
#include "support/program_run.h"
#include "support/temp_directory.h"
#include "support/vterm_cp437.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::TextScreen;

constexpr int kMirroredRows = 23;  // rows 24 and 25 stay local
const std::string kName = "JOHN SMITH:SPRINGFIELD";  // lines 10 and 11 of the typical drop file
const std::string kAnnouncedItem = "New Year's concert on the green";
const std::string kClosingLines = "Session Over\n\n\rGenerating Bulletin\n\n\rProgram Completed Normally\n\r";
const std::string kLastTexts = "\x1b[2J Generating Bulletin, please wait\n\r\x1b[2J Leaving Vandara, please wait\n\r";

std::string line(std::string_view text = {}) { return std::string(text) + "\n\r"; }

std::string emptyLines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\n\r";
    return out;
}

// Control bytes as \xNN, for failure messages.
std::string visible(std::string_view bytes) {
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
const std::string reconfigure = line("If you have changed terminal emulations or gone from monochrome to") +
                                "color you may need to re-configure. Do you want to do this now? y/n: ";
const std::string ready = emptyLines(2) + line("To make sure that your terminal displays the calendar correctly,") +
                          line("I need to ask you a few questions about your terminal emulation.") +
                          line("To proceed, you should be using ANSI or VT100/102 emulation.") + line() +
                          "Do you want to continue? y/n ";
const std::string cursorTest = "\x1b[2J" + line("1") + line("2") + line("3") + line("4") + line("5") + line("6") +
                               line("7") + line("8") + line("9") + line("10") + emptyLines(2) + "\x1b[5;3H" +
                               "     Is this text on line 5? y/n: ";
const std::string cursorFailed = emptyLines(12) +
                                 line("Your emulation does not conform to the ANSI or VT100/102 standard,") +
                                 line("so you will not be able to access this system.") + line() +
                                 "You can rerun this test. Answer Y to try again, N to log off: ";
const std::string colours = line() + line("\x1b[0m") +
                            line("\x1b[30;42m This line should be black type on a green background\x1b[0m") +
                            line("\x1b[1;37;41m This line should be white type on a red background \x1b[0m") +
                            line("\x1b[1;33;44m This line should be yellow type on a blue background\x1b[0m") +
                            line() + line("\x1b[0m") + "Are the above lines in the colors they say they are? y/n ";
const std::string square = line("\x1b[1m") + line() + line("   \xDC\xDC\xDC\xDC\xDC\xDC\xDC") +
                           line("   \xDB     \xDB") + line("   \xDB     \xDB") + line("   \xDF\xDF\xDF\xDF\xDF\xDF\xDF") +
                           line() + line("Do you see a square drawn with a thick line? y/n") +
                           "Answer \"n\" if you see foreign characters.) ";
std::string screenLines() {
    std::string out = emptyLines(2) + line("24") + line("15") + line("8");
    for (int n = 24; n >= 2; --n) out += line(std::to_string(n));
    return out + "What is the number at the top of the screen ?: ";
}
const std::string tooFewLines = line() + line("You must be able to display at least 23 lines on your screen.") +
                                "Answer Y to run this test again, N to log off: ";
const std::string lineWrap = line() + line(std::string(78, '.') + "8081") + emptyLines(2) +
                             line("Does the number 80 appear at the far right edge of your screen,") +
                             "and the number 81 on the line below at the far left edge? y/n :";
}  // namespace dialogue

struct StoredTerminal {
    int16_t lineDraw = 0, color = 1, lineWrap = 1, screenLines = 24;
};

class CallerSession : public ::testing::Test {
protected:
    void SetUp() override {
        const auto failure = installDataFiles(dir.path());
        ASSERT_FALSE(failure) << *failure;
        // Added by another node and not yet announced: the bulletin at the session's end lists it.
        withOpen(files::ITEMS, [] {
            clear(ITM);
            ITM.ilID = 1;
            ITM.s40UserName = "ANOTHER CALLER:ELSEWHERE";
            ITM.ilEventDate = platform::civilToDayNumber(2099, 1, 1);
            ITM.ilRemoveAfter = ITM.ilEventDate;
            ITM.s70Desc = kAnnouncedItem;
            files::ITEMS.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        });
    }

    void start(DoorOptions options = {}) {
        writeDoorSys(dir.path(), doorSys);
        door = std::make_unique<DoorProcess>(dir.path(), options);
    }

    // A caller who signed on before, with these terminal settings.
    void storeUser(const StoredTerminal& t) {
        withOpen(files::USERS, [&] {
            clear(USR);
            USR.s40UserName = kName;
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
        withOpen(files::USERS, [&] {
            clear(USR);
            USR.s40UserName = kName;
            files::USERS.get(USR_UserNameKey);
            if (rt::errorCode() == 0) found = USR;
        });
        return found;
    }

    // The caller receives exactly these bytes next (and nothing else meanwhile), or with `more`
    // these bytes first.
    ::testing::AssertionResult receives(std::string_view bytes, bool more = false) {
        PtyTerminal& caller = door->caller();
        door->waitFor([&] { return caller.sinceMark().size() >= bytes.size(); });
        const std::string got(more ? caller.sinceMark().substr(0, bytes.size()) : caller.sinceMark());
        caller.setMark();
        if (got == bytes) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected \"" << visible(bytes) << "\"\n     got \"" << visible(got)
                                             << "\"";
    }

    // Nothing reaches the caller for a while.
    ::testing::AssertionResult receivesNothing() {
        door->settle();
        const std::string got(door->caller().sinceMark());
        if (got.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the caller received \"" << visible(got) << "\"";
    }

    void type(std::string_view keys) { door->caller().send(keys); }

    // The step field of the local sign-on window.
    ::testing::AssertionResult localStepReads(std::string_view text) {
        const auto shown = [&] { return consoleText(11, 18, text.size()) == text; };
        if (door->waitFor(shown, 5s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the local step field reads \"" << consoleText(11, 18, 58) << "\"";
    }

    std::string consoleText(int row, int col, size_t length) const { return rowOf(door->console().screen(), row).substr(col, length); }
    std::string callerText(int row, int col, size_t length) const { return rowOf(door->caller().screen(), row).substr(col, length); }

    // Once both screens hold still, the caller's rows 1 to 23 are the local console's, with the
    // line-drawing characters as the caller gets them when they are translated.
    ::testing::AssertionResult callerSeesTheLocalScreen(bool translated = false) {
        if (!door->settle()) return ::testing::AssertionFailure() << "the screens never held still";
        TextScreen::Cells local = shownCells(door->console().screen());
        if (translated) bbs1::translateLineDrawing(local);
        const int row = firstDifferentRow(local, shownCells(door->caller().screen()), kMirroredRows);
        if (row < 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "row " << row + 1 << " differs\n local: " << cp437ToUtf8(rowOf(local, row))
                                             << "\ncaller: " << door->caller().screen().rowText(row);
    }

    // Esc in the month view, and yes to the question whether to leave.
    void leaveTheCalendar() {
        type("\x1b");
        EXPECT_TRUE(callerSees(4, 22, "Are you sure you want to exit?  y/n"));
        type("y");
    }

    // The text on the caller's screen (rows and columns from 1), within a few seconds.
    ::testing::AssertionResult callerSees(int row, int col, std::string_view text) {
        if (door->waitFor([&] { return callerText(row - 1, col - 1, text.size()) == text; }, 5s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "row " << row << " reads \"" << cp437ToUtf8(rowOf(door->caller().screen(), row - 1)) << "\"";
    }

    // The door has ended through DONE after a caller session: closing lines, the new-items
    // bulletin, status 0.
    void expectEndedThroughDone() {
        const std::optional<int> status = door->waitForExit(15s);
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

    TempDirectory dir;
    std::vector<std::string> doorSys = typicalDoorSys();
    std::unique_ptr<DoorProcess> door;

private:
    void withOpen(rt::RecordFile& file, const std::function<void()>& body) {
        const fs::path previous = fs::current_path();
        fs::current_path(dir.path());
        file.open();
        if (rt::errorCode() == 0)
            body();
        else
            ADD_FAILURE() << file.fileName() << ": " << rt::errorText();
        file.close();
        fs::current_path(previous);
    }
};

TEST_F(CallerSession, ANewCallerTakesEveryTestAndTheResultsAreStored) {
    start();
    EXPECT_TRUE(receives(line() + dialogue::ready));
    EXPECT_TRUE(localStepReads("Ready to continue with emulation test? Y/N"));
    EXPECT_EQ(consoleText(10, 5, 37), "Name        :" + kName + "  ");

    // Only y and n count: nothing else is echoed, Esc does not end the question, Enter needs an answer.
    type("x\x1b\r");
    EXPECT_TRUE(receivesNothing());
    type("y\r");
    EXPECT_TRUE(receives("y" + dialogue::cursorTest));
    EXPECT_TRUE(localStepReads("Testing cursor positioning on line 10"));
    EXPECT_EQ(callerText(4, 2, 33), "     Is this text on line 5? y/n:");

    type("n\r");
    EXPECT_TRUE(receives("n" + dialogue::cursorFailed));
    type("Y\r");
    EXPECT_TRUE(receives("Y\x1b[2J" + dialogue::cursorTest));
    type("y\r");
    EXPECT_TRUE(receives("y\x1b[2J" + dialogue::colours));
    EXPECT_TRUE(localStepReads("Testing colors"));
    door->settle();
    struct ColourLine {
        std::string text;
        uint8_t attr;
    };
    for (const ColourLine& c : {ColourLine{"black type on a green", 0x20}, ColourLine{"white type on a red", 0x4F},
                                ColourLine{"yellow type on a blue", 0x1E}}) {
        int found = -1;
        for (int row = 0; row < 24; ++row)
            if (rowOf(door->caller().screen(), row).find(c.text) != std::string::npos) found = row;
        ASSERT_GE(found, 0) << c.text;
        EXPECT_EQ(door->caller().screen().cell(found, 20).attr, c.attr) << c.text;
    }

    type("y\r");
    EXPECT_TRUE(receives("y" + dialogue::square));
    EXPECT_TRUE(localStepReads("Testing ability to display line draw characters"));
    type("n\r");
    EXPECT_TRUE(receives("n" + dialogue::screenLines()));
    EXPECT_TRUE(localStepReads("Testing ability to display 23 lines"));

    // A backspace takes the 3 back: the answer is 23, one line short.
    type("3\b23\r");
    EXPECT_TRUE(receives("3\b23" + dialogue::tooFewLines));
    type("y\r");
    EXPECT_TRUE(receives("y" + dialogue::screenLines()));
    type("30\r");
    EXPECT_TRUE(receives("30" + dialogue::lineWrap));
    EXPECT_TRUE(localStepReads("Testing line wrap"));
    type("y\r");
    EXPECT_TRUE(receives("y\x1b[2J\x1b[0m\x1b[H", true)) << "the tests end, the screen is drawn afresh";

    EXPECT_TRUE(callerSeesTheLocalScreen(true));
    leaveTheCalendar();
    expectEndedThroughDone();
    EXPECT_TRUE(door->caller().received().ends_with(kLastTexts)) << visible(door->caller().received().substr(
        door->caller().received().size() - std::min<size_t>(200, door->caller().received().size())));

    const std::optional<UserRecord> user = storedUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->isLineDraw, 1) << "the square was not seen: line drawing goes out as ASCII";
    EXPECT_EQ(user->isColor, 1);
    EXPECT_EQ(user->isLineWrap, 1);
    EXPECT_EQ(user->isScreenLines, 24) << "30 lines are stored as 24";
    EXPECT_EQ(user->ibConfigured, 1);
    EXPECT_EQ(user->s32Colors, deliveredControlRecord().s32AnsiColors);
}

TEST_F(CallerSession, AnExistingCallerAnsweringNoGoesStraightToTheCalendar) {
    storeUser({});
    start();
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    EXPECT_TRUE(localStepReads("Reconfigure? Y/N"));
    type("n\r");
    EXPECT_TRUE(receives("n\x1b[2J\x1b[0m\x1b[H", true)) << "no test lines";
    EXPECT_TRUE(callerSeesTheLocalScreen());
    leaveTheCalendar();
    expectEndedThroughDone();
}

// A terminal that does not wrap gets a position at the start of every row; one that wraps does
// not need them. Either way the caller's rows line up with the local ones.
class StoredLineWrap : public CallerSession, public ::testing::WithParamInterface<bool> {};

TEST_P(StoredLineWrap, TheCallersRowsLineUp) {
    const bool wraps = GetParam();
    StoredTerminal terminal;
    terminal.lineWrap = wraps;
    storeUser(terminal);
    DoorOptions options;
    options.callerAutowrap = wraps;
    start(options);
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesTheLocalScreen());
    leaveTheCalendar();
    expectEndedThroughDone();
}

INSTANTIATE_TEST_SUITE_P(Terminals, StoredLineWrap, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Wrapping" : "NotWrapping"; });

TEST_F(CallerSession, TheTimeNoticeReachesTheCaller) {
    storeUser({});
    doorSys[18] = "2";
    start();
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(door->waitFor([&] { return callerText(0, 1, 17) == "2 minutes left   "; }, 8s))
        << callerText(0, 0, 40);
    EXPECT_EQ(door->caller().screen().cell(0, 1).attr, 0x4E) << "yellow on red";
    EXPECT_TRUE(callerSeesTheLocalScreen());
    leaveTheCalendar();
    expectEndedThroughDone();
}

// The notice is worked out again at midnight, so a session that starts a second before it gets
// the notice one second into its last minute.
TEST_F(CallerSession, TheSecondsOfTheLastMinute) {
    storeUser({});
    doorSys[18] = "1";
    const auto started = std::chrono::steady_clock::now();
    DoorOptions options;
    options.environment = {{"VANDARA_CLOCK", "2026-12-22 23:59:56"}};
    start(options);
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n");
    std::this_thread::sleep_until(started + 3s);  // the door's clock reads 23:59:59
    type("\r");
    EXPECT_TRUE(door->waitFor([&] { return callerText(0, 1, 19) == "59 seconds left!   "; }, 3s)) << callerText(0, 0, 40);
    EXPECT_TRUE(callerSeesTheLocalScreen());
    leaveTheCalendar();
    expectEndedThroughDone();
}

TEST_F(CallerSession, TimeRunningOutEndsTheSessionThroughDone) {
    storeUser({});
    doorSys[18] = "0";
    start();
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n\r");
    expectEndedThroughDone();
    EXPECT_TRUE(door->caller().received().ends_with(kLastTexts)) << visible(door->caller().sinceMark());
}

TEST_F(CallerSession, ADroppedCarrierEndsTheSessionThroughDone) {
    storeUser({});
    start();
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesTheLocalScreen());
    door->caller().hangUp();
    expectEndedThroughDone();
}

// A caller who hangs up while the sign-on waits for an answer does not hold the node, and meets
// the tests again next time.
TEST_F(CallerSession, HangingUpDuringTheSignOnEndsTheSession) {
    start();
    EXPECT_TRUE(receives(line() + dialogue::ready));
    door->caller().hangUp();
    expectEndedThroughDone();
    EXPECT_FALSE(storedUser());
}

TEST_F(CallerSession, DirectIgnoresADroppedCarrier) {
    storeUser({});
    DoorOptions options;
    options.arguments = {"/DIRECT"};
    start(options);
    EXPECT_TRUE(receives(line() + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesTheLocalScreen());
    door->caller().hangUp();
    EXPECT_FALSE(door->waitFor([&] { return !door->running(); }, 2s)) << "the door ended without its caller";
    door->terminate();
    expectEndedThroughDone();
}

}  // namespace
}  // namespace vandara::test
