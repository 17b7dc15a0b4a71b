// The caller's sign-on on the real door, byte for byte, the terminal settings it stores, and every
// way a caller session ends: leaving, the time running out, the carrier dropping.
#include "caller_session_fixture.h"

namespace vandara::test {
namespace {

TEST_F(CallerSession, ANewCallerTakesEveryTestAndTheResultsAreStored) {
    start();
    EXPECT_TRUE(receives(dialogue::opening + dialogue::ready));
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
    EXPECT_TRUE(receives("Y" + dialogue::clear + dialogue::cursorTest));
    type("y\r");
    EXPECT_TRUE(receives("y" + dialogue::clear + dialogue::colours));
    EXPECT_TRUE(localStepReads("Testing colors"));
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
    EXPECT_TRUE(receives("y" + dialogue::clear + "\x1b[0m\x1b[H", true)) << "the tests end, the screen is drawn afresh";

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
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    EXPECT_TRUE(localStepReads("Reconfigure? Y/N"));
    type("n\r");
    EXPECT_TRUE(receives("n" + dialogue::clear + "\x1b[0m\x1b[H", true)) << "no test lines";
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
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesTheLocalScreen());
    leaveTheCalendar();
    expectEndedThroughDone();
}

INSTANTIATE_TEST_SUITE_P(Terminals, StoredLineWrap, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Wrapping" : "NotWrapping"; });

// The notice on row 1 reaches the caller, in yellow on red. (When it is worked out, every 5
// seconds and at midnight, CHECKSCREEN's own tests show on a held clock.)
TEST_F(CallerSession, TheTimeNoticeReachesTheCaller) {
    storeUser({});
    doorSys[18] = "2";
    start();
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    type("n\r");
    const std::string notice = "2 minutes left   ";
    EXPECT_TRUE(door->waitFor([&] { return callerText(0, 1, notice.size()) == notice; }, 30s)) << callerText(0, 0, 40);
    EXPECT_EQ(door->caller().screen().cell(0, 1).attr, 0x4E) << "yellow on red";
    EXPECT_TRUE(callerSeesTheLocalScreen());
    leaveTheCalendar();
    expectEndedThroughDone();
}

TEST_F(CallerSession, TimeRunningOutEndsTheSessionThroughDone) {
    storeUser({});
    doorSys[18] = "0";
    start();
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    type("n\r");
    expectEndedThroughDone();
    EXPECT_TRUE(door->caller().received().ends_with(kLastTexts)) << visible(door->caller().sinceMark());
}

TEST_F(CallerSession, ADroppedCarrierEndsTheSessionThroughDone) {
    storeUser({});
    start();
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesTheLocalScreen());
    door->caller().hangUp();
    expectEndedThroughDone();
}

// A caller who hangs up while the sign-on waits for an answer does not hold the node, and meets
// the tests again next time.
TEST_F(CallerSession, HangingUpDuringTheSignOnEndsTheSession) {
    start();
    EXPECT_TRUE(receives(dialogue::opening + dialogue::ready));
    door->caller().hangUp();
    expectEndedThroughDone();
    EXPECT_FALSE(storedUser());
}

TEST_F(CallerSession, DirectIgnoresADroppedCarrier) {
    storeUser({});
    DoorOptions options;
    options.arguments = {"/DIRECT"};
    start(options);
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
    type("n\r");
    EXPECT_TRUE(callerSeesTheLocalScreen());
    door->caller().hangUp();
    EXPECT_FALSE(door->waitFor([&] { return !door->running(); }, 2s)) << "the door ended without its caller";
    door->terminate();
    expectEndedThroughDone();
}

}  // namespace
}  // namespace vandara::test
