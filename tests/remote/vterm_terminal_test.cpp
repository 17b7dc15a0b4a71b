// The caller's terminal played by libvterm reads back what a PC-font ANSI terminal would show.
#include "support/vterm_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vterm_cp437.h"

namespace vandara::test {
namespace {

TEST(VtermTerminal, EveryPrintableByteComesBackAsItself) {
    VtermTerminal term(25);
    std::string bytes;
    for (int ch = 0x20; ch <= 0xFF; ++ch) bytes += static_cast<char>(ch);
    term.feed(bytes);
    for (int ch = 0x20; ch <= 0xFF; ++ch) {
        const int index = ch - 0x20;
        EXPECT_EQ(term.cell(index / 80, index % 80).ch, ch) << std::hex << ch;
    }
    EXPECT_EQ(term.cursorRow(), 224 / 80);
    EXPECT_EQ(term.cursorCol(), 224 % 80);
}

TEST(VtermTerminal, GlyphsAreDistinct) {
    for (int a = 0x20; a <= 0xFF; ++a)
        EXPECT_EQ(cp437FromGlyph(cp437Glyph(static_cast<uint8_t>(a))), a) << std::hex << a;
    EXPECT_EQ(cp437FromGlyph(U'\u20AC'), -1);
}

struct RenditionCase {
    std::string sequence;
    uint8_t attr;
    bool reverse;
};

TEST(VtermTerminal, RenditionsReadBackAsPcAttributes) {
    const std::vector<RenditionCase> cases = {
        {"\x1b[1m\x1b[33;44m", 0x1E, false}, {"\x1b[37;40m", 0x07, false},
        {"\x1b[5m\x1b[1m\x1b[37;40m", 0x8F, false}, {"\x1b[34;43m", 0x61, false},
        {"\x1b[36;42m", 0x23, false},        {"\x1b[7m", 0x07, true},
        {"\x1b[5m", 0x87, false},            {"", 0x07, false},
    };
    for (const auto& c : cases) {
        VtermTerminal term;
        term.feed("\x1b[0m" + c.sequence + "Q");
        EXPECT_EQ(term.cell(0, 0), (platform::ScreenCell{'Q', c.attr})) << c.sequence.substr(1);
        EXPECT_EQ(term.reverse(0, 0), c.reverse) << c.sequence.substr(1);
    }
}

TEST(VtermTerminal, AnUndrawnCellIsEmptyAndADrawnBlankIsASpace) {
    VtermTerminal term;
    term.feed("\x1b[3;5H\x1b[37;44m ");
    EXPECT_EQ(term.cell(2, 4), (platform::ScreenCell{' ', 0x17}));
    EXPECT_EQ(term.cell(2, 3), platform::ScreenCell{});
    EXPECT_EQ(term.cell(23, 79), platform::ScreenCell{});
}

TEST(VtermTerminal, AutowrapOffKeepsTheCursorInColumnEighty) {
    VtermTerminal wrapping(24, true), stuck(24, false);
    const std::string line = "\x1b[2;1H" + std::string(79, '.') + "ab";
    wrapping.feed(line);
    stuck.feed(line);
    EXPECT_EQ(wrapping.cell(1, 79).ch, 'a');
    EXPECT_EQ(wrapping.cell(2, 0).ch, 'b');
    EXPECT_EQ(stuck.cell(1, 79).ch, 'b');
    EXPECT_EQ(stuck.cell(2, 0).ch, 0);
}

TEST(VtermTerminal, TwentyThreeToTwentyFiveRows) {
    VtermTerminal shortest(23), short_(24), tall(25);
    for (VtermTerminal* t : {&shortest, &short_, &tall}) t->feed("\x1b[25;1Hz");
    EXPECT_EQ(shortest.cell(22, 0).ch, 'z');  // a position past the last row stops there
    EXPECT_EQ(short_.cell(23, 0).ch, 'z');
    EXPECT_EQ(tall.cell(24, 0).ch, 'z');
    EXPECT_THROW(VtermTerminal(22), std::invalid_argument);
    EXPECT_THROW(VtermTerminal(26), std::invalid_argument);
}

TEST(VtermTerminal, AnswersWhereItsCursorStands) {
    VtermTerminal terminal(24);
    terminal.feed("\x1b[5;7H\x1b[6n");
    EXPECT_EQ(terminal.takeAnswers(), "\x1b[5;7R");
    EXPECT_EQ(terminal.takeAnswers(), "");
}

}  // namespace
}  // namespace vandara::test
