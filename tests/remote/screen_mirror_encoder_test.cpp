// The encoder alone: positions, attribute transitions, line starts, line translation.
#include "remote/screen_mirror_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirror_fixture.h"
#include "remote/screen_mirror.h"

namespace vandara::test {
namespace {

// The program's mirror's encoder, so that the named operations set it up.
class EncoderTest : public MirrorTest {
protected:
    // The base class must go first: it replaces the mirror, encoder included, and a buffer
    // attached before that would be lost.
    void SetUp() override {
        MirrorTest::SetUp();
        encoder.beginOutput(buffer_);
    }
    // The buffer may be longer than what was written, so outputLength marks the end.
    std::string emitted() const { return buffer_.substr(0, static_cast<size_t>(encoder.outputLength)); }
    // Starts the output afresh but keeps the cursor model and the attribute state, which lets a
    // test look at one step's bytes in a sequence.
    void restart() { encoder.beginOutput(buffer_); }

    // Stays valid across reset(), which assigns a new value to the same mirror object instead of
    // making another one.
    bbs1::Encoder& encoder = bbs1::mirror().encoder;

private:
    std::string buffer_;
};

struct PositionCase {
    int row, col;
    std::string bytes;
};

TEST_F(EncoderTest, PositionsCountFromOneWithoutLeadingZeros) {
    // Rows and columns go in counted from 0. The pairs 8,9 and 9,8 put the step from one digit to
    // two on either side of the semicolon.
    const std::vector<PositionCase> cases = {
        {4, 11, "\x1b[5;12H"}, {0, 0, "\x1b[1;1H"}, {8, 9, "\x1b[9;10H"},
        {9, 8, "\x1b[10;9H"},  {22, 79, "\x1b[23;80H"},
    };
    for (const auto& c : cases) {
        restart();
        encoder.emitPosition(c.row, c.col);
        EXPECT_EQ(emitted(), c.bytes) << c.row << "," << c.col;
        EXPECT_EQ(encoder.remoteRow, c.row);
        EXPECT_EQ(encoder.remoteCol, c.col);
        EXPECT_TRUE(encoder.cursorTracking);
    }
}

TEST_F(EncoderTest, ResetHomeLeavesTheCursorModelAlone) {
    encoder.emitPosition(6, 7);
    // All three flags are set first, so that finding them false below proves the reset cleared
    // them.
    encoder.remoteBlink = encoder.remoteBold = encoder.remoteReverse = true;
    restart();
    encoder.emitResetHome();
    EXPECT_EQ(emitted(), "\x1b[0m\x1b[H");
    EXPECT_FALSE(encoder.remoteBlink || encoder.remoteBold || encoder.remoteReverse);
    // The terminal's cursor has gone home while the model still says 6,7. The first cell after a
    // reset therefore needs a position of its own, even at row 1, column 1.
    EXPECT_EQ(encoder.remoteRow, 6);
    EXPECT_EQ(encoder.remoteCol, 7);
}

// Cells sent one after another with their attributes, from a terminal just reset.
struct Step {
    uint8_t attr;
    std::string bytes;  // for the character 'x'
};
struct TransitionCase {
    const char* name;
    bool color;
    std::vector<Step> steps;
};

TEST_F(EncoderTest, AttributeTransitions) {
    // Screen attributes and escape codes number the colours differently: red is 4 in the attribute
    // and 1 in the code, blue the other way round. So 0x5C, background 5 and foreground 4 with
    // intensity, gives bold and 31;45.
    const std::vector<TransitionCase> cases = {
        {"yellow on blue after a reset", true, {{0x1E, "\x1b[1m\x1b[33;44mx"}}},
        {"blinking bright white to bright white", true,
         {{0x8F, "\x1b[5m\x1b[1m\x1b[37;40mx"}, {0x0F, "\x1b[0m\x1b[1m\x1b[37;40mx"}}},
        {"bold off goes through a reset", true,
         {{0x0F, "\x1b[1m\x1b[37;40mx"}, {0x07, "\x1b[0m\x1b[37;40mx"}}},
        {"colours alone change with only the pair", true,
         {{0x01, "\x1b[34;40mx"}, {0x61, "\x1b[34;43mx"}, {0x35, "\x1b[35;46mx"}}},
        {"intensity and blink go on one at a time", true,
         {{0x5C, "\x1b[1m\x1b[31;45mx"}, {0xDC, "\x1b[5m\x1b[31;45mx"}}},
        {"every attribute change repeats the colours", true,
         {{0x17, "\x1b[37;44mx"}, {0x97, "\x1b[5m\x1b[37;44mx"}}},
        {"the brown and cyan digits", true, {{0x36, "\x1b[33;46mx"}, {0x63, "\x1b[36;43mx"}}},
        {"monochrome reverse, reset, then nothing", false,
         {{0x70, "\x1b[7mx"}, {0x07, "\x1b[0mx"}, {0x0F, "x"}}},
        {"monochrome blink and reverse", false,
         {{0xF0, "\x1b[5m\x1b[7mx"}, {0x70, "\x1b[0m\x1b[7mx"}, {0x71, "\x1b[0mx"}}},
        {"monochrome ignores colour and intensity", false,
         {{0x07, "x"}, {0x01, "x"}, {0x1F, "x"}, {0x87, "\x1b[5mx"}}},
    };
    for (const auto& c : cases) {
        // The reset has to come before COLORMODE, since it would wipe the mode, and before
        // restart(), since it detaches the buffer.
        reset();
        COLORMODE(c.color ? 1 : 0);
        restart();
        encoder.emitResetHome();
        for (const Step& step : c.steps) {
            // Drops the bytes of the step before, or of the reset and home, while the attributes
            // they left behind decide what this step sends.
            restart();
            encoder.emitAttributedCharacter({'x', step.attr}, 3, 4);
            EXPECT_EQ(emitted(), step.bytes) << c.name << ", attribute " << int(step.attr);
            // The raw attribute is remembered even where nothing was sent for it, as for 0x0F in
            // monochrome.
            EXPECT_EQ(encoder.lastAttribute, step.attr) << c.name;
        }
    }
}

TEST_F(EncoderTest, ColorModeOnlyZeroIsMonochrome) {
    // 256 has a zero low byte and still means colour: here the whole number counts, unlike in
    // LINERESET.
    for (int16_t n : {0, 1, -1, 2, 256}) {
        COLORMODE(n);
        EXPECT_EQ(encoder.monochrome, n == 0) << n;
    }
}

// A character goes out as it stands, but one a terminal would act on (stored by another writer)
// goes marked, to be shown: the line sends its glyph or a blank. Either takes one column.
TEST_F(EncoderTest, CharactersGoOutAsTheyStandAndControlsMarkedToBeShown) {
    struct Case {
        uint8_t ch;
        std::string bytes;
    };
    // The entry for 0x00 gives its length, because a plain literal would end at the zero byte.
    const Case cases[] = {
        {0x41, "A"}, {0xC9, "\xC9"}, {0xFF, "\xFF"}, {0x80, "\x80"}, {0x9A, "\x9A"}, {0x20, " "},
        {0x00, std::string("\x10\x00", 2)}, {0x07, "\x10\x07"}, {0x1B, "\x10\x1B"}, {0x10, "\x10\x10"},
        {0x7F, "\x10\x7F"}, {0x9B, "\x10\x9B"}, {0x9D, "\x10\x9D"}, {0x90, "\x10\x90"},
    };
    for (const Case& c : cases) {
        restart();
        // Puts the model at column 5, so that column 6 afterwards shows a marked character of two
        // bytes counting as one column.
        encoder.emitPosition(2, 5);
        restart();
        encoder.emitCharacter({c.ch, 0x07}, 2, 5);
        EXPECT_EQ(emitted(), c.bytes) << int{c.ch};
        EXPECT_EQ(encoder.remoteCol, 6) << int{c.ch};
    }
}

TEST_F(EncoderTest, TheCursorModelWrapsAfterColumnEighty) {
    encoder.emitPosition(4, 78);
    encoder.emitCharacter({'a', 0x07}, 4, 78);
    EXPECT_EQ(encoder.remoteCol, 79);
    encoder.emitCharacter({'b', 0x07}, 4, 79);
    // The model moves to the next row at once, whereas a terminal may keep its cursor in column 80
    // until the next character.
    EXPECT_EQ(encoder.remoteRow, 5);
    EXPECT_EQ(encoder.remoteCol, 0);
}

struct LineResetCase {
    int16_t setting;
    int col;
    std::string bytes;
};

TEST_F(EncoderTest, LineResetPositionsEveryCharacterInColumnOne) {
    // 256 is 0x100, low byte 0, so off; 0x102 leaves 2 and -1 leaves 0xFF, so both are on. Column
    // index 1 is the second column and gets no position.
    const std::vector<LineResetCase> cases = {
        {1, 0, "\x1b[7;1Hq"}, {1, 1, "q"},   {0, 0, "q"},
        {256, 0, "q"},        // only the low 8 bits count
        {-1, 0, "\x1b[7;1Hq"}, {0x102, 0, "\x1b[7;1Hq"},
    };
    for (const auto& c : cases) {
        LINERESET(c.setting);
        restart();
        encoder.emitCharacter({'q', 0x07}, 6, c.col);
        EXPECT_EQ(emitted(), c.bytes) << "setting " << c.setting << ", column " << c.col;
    }
}

TEST_F(EncoderTest, LineStartComesAfterTheAttributes) {
    LINERESET(1);
    encoder.emitAttributedCharacter({'q', 0x1E}, 9, 0);
    // Directly before the character, so a run's own position, if there is one, comes earlier and
    // column 1 is positioned twice.
    EXPECT_EQ(emitted(), "\x1b[1m\x1b[33;44m\x1b[10;1Hq");
}

TEST_F(EncoderTest, EmittersGrowAShortBuffer) {
    // Three bytes against 25 of output. The string is read directly because emitted() looks at
    // buffer_.
    std::string tiny(3, '\0');
    encoder.beginOutput(tiny);
    encoder.emitPosition(22, 79);
    encoder.emitAttributedCharacter({'z', 0x9E}, 22, 79);
    EXPECT_EQ(tiny.substr(0, static_cast<size_t>(encoder.outputLength)),
              "\x1b[23;80H\x1b[5m\x1b[1m\x1b[33;44mz");
}

struct LookAlikeCase {
    int first, last;
    char ascii;
};

TEST(BoxToAscii, LookAlikesAtEveryRangeEdge) {
    const std::vector<LookAlikeCase> cases = {
        {0x80, 0xA9, ' '},  {0xAA, 0xAB, '.'}, {0xAC, 0xB2, ' '}, {0xB3, 0xB6, '|'},
        {0xB7, 0xB8, '.'},  {0xB9, 0xBA, '|'}, {0xBB, 0xBB, '.'}, {0xBC, 0xBE, '\''},
        {0xBF, 0xBF, '.'},  {0xC0, 0xC0, '`'}, {0xC1, 0xC2, '-'}, {0xC3, 0xC3, '|'},
        {0xC4, 0xC4, '-'},  {0xC5, 0xC5, '+'}, {0xC6, 0xC7, '|'}, {0xC8, 0xC8, '`'},
        {0xC9, 0xC9, '.'},  {0xCA, 0xCB, '-'}, {0xCC, 0xCC, '|'}, {0xCD, 0xCD, '-'},
        {0xCE, 0xCE, '+'},  {0xCF, 0xD2, '-'}, {0xD3, 0xD4, '`'}, {0xD5, 0xD6, '.'},
        {0xD7, 0xD8, '+'},  {0xD9, 0xD9, '\''}, {0xDA, 0xDA, '.'}, {0xDB, 0xFF, ' '},
    };
    // The next code a range must start with. It moves to last + 1 after each range, so a gap or an
    // overlap stops the test.
    int covered = 0x80;
    for (const auto& c : cases) {
        ASSERT_EQ(c.first, covered) << "the ranges leave a hole";
        // An int, because a uint8_t would wrap from 0xFF to 0 and the last range would never end.
        for (int ch = c.first; ch <= c.last; ++ch)
            EXPECT_EQ(bbs1::boxToAscii[ch - 0x80], c.ascii) << std::hex << ch;
        covered = c.last + 1;
    }
}

TEST(LineTranslation, ReplacesOnlyTheUpperHalfAndKeepsAttributes) {
    platform::TextScreen::Cells cells{};
    // 0x7F is the last code below the translated half and must come through unchanged, as must
    // 0x1B; 0x82 and 0xDB have no look-alike and turn into blanks.
    const uint8_t chars[] = {0xC9, 0xCD, 0xBB, 0x82, 'a', 0x7F, 0x1B, 0xDB};
    const char translated[] = {'.', '-', '.', ' ', 'a', 0x7F, 0x1B, ' '};
    // A different attribute for each cell, so one that was altered or moved would show.
    for (size_t i = 0; i < sizeof chars; ++i) cells[i] = {chars[i], static_cast<uint8_t>(0x90 + i)};
    bbs1::translateLineDrawing(cells);
    for (size_t i = 0; i < sizeof chars; ++i) {
        EXPECT_EQ(cells[i].ch, static_cast<uint8_t>(translated[i])) << i;
        EXPECT_EQ(cells[i].attr, static_cast<uint8_t>(0x90 + i)) << i;
    }
}

}  // namespace
}  // namespace vandara::test
