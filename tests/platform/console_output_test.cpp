// Console output appears on the text screen at the cursor, as DOS standard output does.
#include "platform/console_output.h"

#include <gtest/gtest.h>

#include "platform/text_screen.h"
#include "support/screen_text.h"

namespace vandara::platform {
namespace {

TEST(ConsoleOutput, WritesAtTheCursorAndFollowsLineEnds) {
    screen().clear(0x07);
    screen().setCursor(9, 0);
    writeConsole("Session Over\n\n\rProgram Completed Normally\n\r");
    EXPECT_EQ(test::screenText(10, 1, 12), "Session Over");
    EXPECT_EQ(test::screenText(11, 1, 13), std::string(13, ' '));
    EXPECT_EQ(test::screenText(12, 1, 26), "Program Completed Normally");
    EXPECT_EQ(screen().cursorRow(), 12);
    EXPECT_EQ(screen().cursorCol(), 0);
}

TEST(ConsoleOutput, ScrollsAtTheBottomRow) {
    screen().clear(0x07);
    screen().setCursor(24, 0);
    writeConsole("last\n\rnew");
    EXPECT_EQ(test::screenText(24, 1, 4), "last");
    EXPECT_EQ(test::screenText(25, 1, 3), "new");
}

}  // namespace
}  // namespace vandara::platform
