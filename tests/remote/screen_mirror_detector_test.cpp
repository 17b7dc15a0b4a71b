// Change detection to the byte: what one call sends after a change to a screen the caller
// already shows, and how passes spread over calls.
#include "remote/screen_mirror_detector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mirror_fixture.h"
#include "remote/screen_mirror.h"
#include "remote/screen_mirror_encoder.h"

namespace vandara::test {
namespace {

using platform::screen;

// `before` may be null; the settings it makes stay in force for `change`. `bytes` is the whole
// output of one call, so whatever a later call would add does not belong in it.
struct StreamCase {
    const char* name;
    std::function<void()> before;  // drawn and mirrored until the caller is up to date
    std::function<void()> change;  // then one call
    std::string bytes;
};

class StreamTest : public MirrorTest {
protected:
    // The caller is up to date: a pass found nothing to send.
    void mirrored(const std::function<void()>& draw) {
        // Even with nothing to draw, the drain takes away the reset and home of a new mirror, so a
        // case sees them again only after FORCERESET.
        if (draw) draw();
        drain();
    }
};

TEST_F(StreamTest, OneCallAfterAChange) {
    const std::vector<StreamCase> cases = {
        {"forced reset, then yellow on blue at row 5 column 12", nullptr,
         [] {
             // Attribute 0x1E is background 1, sent as 44, and foreground 14: intensity, sent as
             // bold, plus colour 6, sent as 33.
             put(4, 11, "A", 0x1E);
             FORCERESET();
         },
         "\x1b[0m\x1b[H\x1b[5;12H\x1b[1m\x1b[33;44mA"},
        {"blinking bright white, then bright white", nullptr,
         [] {
             put(0, 0, "A", 0x8F);
             // Blink can only be dropped by a full reset, which loses bold and the colours too, so
             // both are sent again for 'B'.
             put(0, 1, "B", 0x0F);
             FORCERESET();
         },
         "\x1b[0m\x1b[H\x1b[1;1H\x1b[5m\x1b[1m\x1b[37;40mA\x1b[0m\x1b[1m\x1b[37;40mB"},
        {"monochrome: reverse, reset, nothing", [] { COLORMODE(0); },
         [] {
             put(0, 0, "A", 0x70);
             put(0, 1, "B", 0x07);
             put(0, 2, "C", 0x0F);
             FORCERESET();
         },
         "\x1b[0m\x1b[H\x1b[1;1H\x1b[7mA\x1b[0mBC"},
        {"an empty cell after a forced reset stays unsent", nullptr,
         [] {
             put(0, 1, "A", 0x07);
             FORCERESET();
         },
         "\x1b[0m\x1b[H\x1b[1;2H\x1b[37;40mA"},
        {"line reset on a positioned cell of column 1 positions it twice", [] { LINERESET(1); },
         [] {
             put(2, 0, "A", 0x07);
             FORCERESET();
         },
         "\x1b[0m\x1b[H\x1b[3;1H\x1b[37;40m\x1b[3;1HA"},
        {"line reset on a filler that opens a row",
         [] {
             LINERESET(1);
             put(3, 0, " ", 0x07);
         },
         [] {
             // The unchanged blank at row 3, column 0 goes out as a filler between the two
             // changes. Being in column 1 it gets the line start 4;1, and 'B' needs no position.
             put(2, 79, "A", 0x07);
             put(3, 1, "B", 0x07);
         },
         "\x1b[3;80HA\x1b[4;1H B"},
        {"line drawing as ASCII",
         [] { XLATELINES(1); },
         [] {
             // The literal is split because 'a' is a hex digit and would be read into the escape.
             // 0x82 has no look-alike and goes out as a blank.
             put(0, 0, "\xC9\xCD\xBB\x82" "a", 0x07);
             FORCERESET();
         },
         "\x1b[0m\x1b[H\x1b[1;1H\x1b[37;40m.-. a"},
        {"two line characters with one look-alike",
         [] {
             XLATELINES(1);
             put(5, 5, "\xC4", 0x07);
         },
         [] { put(5, 5, "\xCD", 0x07); }, ""},
        {"a typed character goes out alone",
         [] {
             put(4, 0, "Name: ", 0x1F);
             screen().setCursor(4, 6);
         },
         [] {
             put(4, 6, "x", 0x1F);
             screen().setCursor(4, 7);
         },
         "x"},
        {"a typed character goes out alone before the rest of its field",
         [] {
             DUPELIMIT(0);
             put(4, 0, "Name:           ", 0x1F);
             screen().setCursor(4, 6);
         },
         [] {
             // Elsewhere an unchanged neighbour may follow a changed cell, like the 'd' after 'C'
             // in the gap of one below; here the blank after 'x' must stay unsent.
             put(4, 6, "x", 0x1F);
             screen().setCursor(4, 7);
         },
         "x"},
        {"a typed character in a new colour is positioned",
         [] {
             put(4, 0, "Name: ", 0x1F);
             screen().setCursor(4, 6);
         },
         [] {
             // 0x1E is not the attribute last sent, so the bare character will not do. Bold is
             // already on and is not repeated.
             put(4, 6, "x", 0x1E);
             screen().setCursor(4, 7);
         },
         "\x1b[5;7H\x1b[33;44mx"},
        {"cursor following", [] { put(1, 1, "a", 0x07); },
         [] { screen().setCursor(10, 20); }, "\x1b[11;21H"},
        {"no cursor following before the first position", nullptr,
         [] { screen().setCursor(10, 20); }, ""},
        {"rows 24 and 25 stay local", nullptr,
         [] {
             put(23, 5, "X", 0x07);
             put(24, 0, "Y", 0x4F);
         },
         ""},
        {"duplicate limit 0 bridges a gap of one",
         [] {
             DUPELIMIT(0);
             put(6, 0, "abcde", 0x07);
         },
         [] {
             // Limit 0 still lets one unchanged cell through: 'b' joins 'A' to 'C', and 'd' goes
             // out although no change follows it.
             put(6, 0, "A", 0x07);
             put(6, 2, "C", 0x07);
         },
         "\x1b[7;1HAbCd"},
        {"duplicate limit 0 positions across a gap of two",
         [] {
             DUPELIMIT(0);
             put(6, 0, "abcde", 0x07);
         },
         [] {
             put(6, 0, "A", 0x07);
             put(6, 3, "D", 0x07);
         },
         "\x1b[7;1HAb\x1b[7;4HDe"},
        {"fillers stay before a cell of another attribute", [] { put(8, 0, "abcdef", 0x07); },
         [] {
             put(8, 0, "A", 0x07);
             put(8, 3, "D", 0x1E);
         },
         "\x1b[9;1HAbc\x1b[1m\x1b[33;44mD"},
        {"a gap within the duplicate limit is bridged", [] { put(8, 0, "abcdefgh", 0x07); },
         [] {
             put(8, 0, "A", 0x07);
             put(8, 7, "H", 0x07);
         },
         "\x1b[9;1HAbcdefgH"},
        {"a gap past the duplicate limit is positioned",
         [] {
             DUPELIMIT(3);
             put(8, 0, "abcdefgh", 0x07);
         },
         [] {
             // Six unchanged cells against a limit of 3: 'b' goes out, 'c' to 'g' are dropped, and
             // 'H' gets a position.
             put(8, 0, "A", 0x07);
             put(8, 7, "H", 0x07);
         },
         "\x1b[9;1HAb\x1b[9;8HH"},
        {"a cell of another attribute ends the fillers",
         [] {
             put(8, 0, "abc", 0x07);
             put(8, 3, "x", 0x1F);
             put(8, 4, "ef", 0x07);
         },
         [] {
             // The unchanged 'x' has attribute 0x1F, so 'c' is dropped and 'F' is positioned,
             // though the gap itself is short.
             put(8, 0, "A", 0x07);
             put(8, 5, "F", 0x07);
         },
         "\x1b[9;1HAb\x1b[9;6HF"},
        {"fillers run on into the next row",
         [] {
             put(2, 78, "ab", 0x07);
             put(3, 0, "c", 0x07);
         },
         [] {
             // The fillers 'b' and 'c' cross the row end with no position between them, which
             // relies on the caller's terminal wrapping after column 80.
             put(2, 78, "A", 0x07);
             put(3, 1, "D", 0x07);
         },
         "\x1b[3;79HAbcD"},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole table, so without this a setting such as COLORMODE(0)
        // would carry over into the next case.
        reset();
        mirrored(c.before);
        c.change();
        EXPECT_EQ(changes(), c.bytes) << c.name;
    }
}

TEST_F(StreamTest, StartUpSendsResetHomeAndEveryDrawnCell) {
    put(0, 0, "A", 0x07);
    EXPECT_EQ(changes(), "\x1b[0m\x1b[H\x1b[1;1H\x1b[37;40mA");
    // The cursor is compared with where the previous call left the caller's cursor.
    EXPECT_EQ(changes(), "\x1b[1;1H");
    EXPECT_EQ(changes(), "");
}

TEST_F(StreamTest, AnEmptyScreenSendsOnlyResetHome) {
    // No cell was positioned, so cursor tracking is still off and the later calls send no cursor
    // move.
    EXPECT_EQ(changes(), "\x1b[0m\x1b[H");
    EXPECT_EQ(changes(), "");
    EXPECT_EQ(changes(), "");
}

TEST_F(StreamTest, ATypedCharacterMovesTheCursorModel) {
    put(4, 0, "Name: ", 0x1F);
    screen().setCursor(4, 6);
    drain();
    put(4, 6, "x", 0x1F);
    screen().setCursor(4, 7);
    EXPECT_EQ(changes(), "x");
    EXPECT_EQ(bbs1::mirror().encoder.remoteRow, 4);
    EXPECT_EQ(bbs1::mirror().encoder.remoteCol, 7);
    // The model already stands on the local cursor; had the typed character not advanced it, a
    // position would go out here.
    EXPECT_EQ(changes(), "");
}

TEST_F(StreamTest, MaxLengthSpreadsAPassOverCalls) {
    // The limit is tested between cells, not inside a sequence. The first call reaches 22 bytes
    // with 'A' and stops; in the second, 'B' makes 9, still within 10, so 'C' goes along.
    MAXLENGTH(10);
    put(0, 0, "A", 0x07);
    put(0, 1, "B", 0x02);
    put(0, 2, "C", 0x03);
    EXPECT_EQ(drain(), (std::vector<std::string>{"\x1b[0m\x1b[H\x1b[1;1H\x1b[37;40mA",
                                                 "\x1b[32;40mB\x1b[36;40mC", "\x1b[1;1H"}));
}

TEST_F(StreamTest, PendingFillersHoldTheCallOpen) {
    put(0, 0, "abcdefgh", 0x07);
    drain();
    MAXLENGTH(7);
    put(0, 0, "A", 0x07);
    put(0, 7, "H", 0x07);
    // Past the limit after 'b', yet the call goes on until the run is settled.
    EXPECT_EQ(changes(), "\x1b[1;1HAbcdefgH");
}

// Position and 94 characters make 100 bytes, which is at the limit but not past it, so the scan
// goes on. The 15 blanks then pass it as pending fillers, and 'Z' closes the run with 17 bytes
// more: 132 in all.
TEST_F(StreamTest, ARunAndTheCellClosingItBothPassTheLimit) {
    // Gives the blanks attribute 0x07; fillers must share the attribute of the run they extend.
    screen().clear(0x07);
    drain();
    put(0, 0, std::string(80, 'x'), 0x07);
    put(1, 0, std::string(14, 'x'), 0x07);  // exactly 100 bytes with the position
    put(1, 29, "Z", 0x9E);                  // after 15 unchanged blanks
    const std::string out = changes();
    EXPECT_EQ(out, "\x1b[1;1H" + std::string(94, 'x') + std::string(15, ' ') + "\x1b[5m\x1b[1m\x1b[33;44mZ");
    EXPECT_EQ(out.size(), 100u + 15 + 17);
}

TEST_F(StreamTest, AReturnAfterTheLastCellLeavesTheEndOfPassToTheNextCall) {
    put(0, 0, "a", 0x07);
    put(22, 78, "y", 0x07);
    drain();
    MAXLENGTH(5);
    // The last mirrored cell. Its 9 bytes pass the limit of 5, so the call returns before the
    // cursor is compared.
    put(22, 79, "Z", 0x07);
    screen().setCursor(3, 3);
    EXPECT_EQ(changes(), "\x1b[23;80HZ");
    put(0, 0, "b", 0x07);  // not seen: the next call examines no cells
    EXPECT_EQ(changes(), "\x1b[4;4H");
    EXPECT_EQ(changes(), "\x1b[1;1Hb");
}

TEST_F(StreamTest, RestartCycleTakesAFreshSnapshot) {
    put(10, 0, "k", 0x07);
    drain();
    MAXLENGTH(5);
    put(0, 0, "a", 0x07);
    put(10, 0, "K", 0x07);
    EXPECT_EQ(changes(), "\x1b[1;1Ha");
    put(0, 0, "b", 0x07);
    // The first call stopped after 'a' with 'K' still to come. Restarting abandons that pass, so
    // the scan begins again at the top and finds 'b' before 'K'.
    RESTARTCYCLE();
    EXPECT_EQ(changes(), "\x1b[1;1Hb");
    EXPECT_EQ(changes(), "\x1b[11;1HK");
}

TEST_F(StreamTest, WithoutRestartThePassKeepsItsSnapshot) {
    put(10, 0, "k", 0x07);
    drain();
    MAXLENGTH(5);
    put(0, 0, "a", 0x07);
    put(10, 0, "K", 0x07);
    EXPECT_EQ(changes(), "\x1b[1;1Ha");
    put(0, 0, "b", 0x07);
    // The pass goes on below row 0 with its old snapshot, so 'b' has to wait for the next pass.
    EXPECT_EQ(changes(), "\x1b[11;1HK");
    EXPECT_EQ(changes(), "\x1b[1;1H");  // the end of the old pass brings the cursor home
    EXPECT_EQ(changes(), "\x1b[1;1Hb");
}

TEST_F(StreamTest, ForceResetRedrawsEverythingButEmptyCells) {
    put(0, 0, "ab", 0x07);
    put(5, 0, "c", 0x07);
    screen().setCursor(5, 1);
    drain();
    FORCERESET();
    EXPECT_EQ(changes(), "\x1b[0m\x1b[H\x1b[1;1H\x1b[37;40mab\x1b[6;1Hc");
    EXPECT_EQ(changes(), "");
}

TEST_F(StreamTest, ABufferTooShortForTheCallIsGrown) {
    MAXLENGTH(32767);
    // Neighbouring cells differ in attribute, and none is 0, so the colours are sent again for
    // cell after cell and the output far outgrows 2000 bytes.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) put(row, col, "\xDB", static_cast<uint8_t>((row * 80 + col) % 251 + 1));
    std::string buffer(2000, '\0');
    const int32_t length = GETCHANGES(buffer);
    EXPECT_GT(length, 2000);
    // The grown buffer may be longer than the output, so the returned length, not the size, says
    // where the output ends.
    EXPECT_GE(buffer.size(), static_cast<size_t>(length));
    EXPECT_EQ(buffer.compare(0, 7, "\x1b[0m\x1b[H"), 0);
}

}  // namespace
}  // namespace vandara::test
