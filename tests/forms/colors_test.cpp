// Colour values are shown through the 32-entry translation table.
#include "forms/colors.h"

#include <gtest/gtest.h>

#include "forms/direct_output.h"

namespace vandara::rt {
namespace {

class Colors : public ::testing::Test {
protected:
    // The colour table and the default colour outlive a test, so both are put back for whichever
    // test runs next.
    void TearDown() override {
        installColorTable(identityColorTable());
        setDefaultColor();
    }
};

// The background goes in the high four bits and the foreground in the low four. Foreground 31 is
// 15 with blink, which sets bit 7: 0x1F becomes 0x9F.
TEST_F(Colors, IdentityTableGivesThePcAttribute) {
    EXPECT_EQ(attributeFor(15, 1), 0x1F);
    EXPECT_EQ(attributeFor(14, 4), 0x4E);
    EXPECT_EQ(attributeFor(15 + 16, 1), 0x9F) << "foreground 16 and above blinks";
    EXPECT_EQ(Color::fromByte(0x5A).attribute(), 0x5A);
}

TEST_F(Colors, ValueIsShownThroughEntryValuePlusOne) {
    ColorTable table = identityColorTable();
    table[13] = 6;   // entry 14: foreground value 13 shows as brown
    table[6] = 30;   // entry 7: background value 6 shows as yellow's 30 & 7
    table[15] = 30;  // entry 16: foreground 15 shows as blinking yellow
    installColorTable(table);
    EXPECT_EQ(attributeFor(13, 0), 0x06);
    // Only the low three bits of an entry count for a background: 30 & 7 is 6, giving 0x60 without
    // blink.
    EXPECT_EQ(attributeFor(0, 6), (30 & 7) << 4);
    // Entry 30 is 14 plus 16, so the foreground is 0xE with blink, while background 1 still maps
    // to itself.
    EXPECT_EQ(attributeFor(15, 1), 0x9E);
}

TEST_F(Colors, DirectOutputUsesTheTableInForceWhenItDraws) {
    ColorTable table = identityColorTable();
    table[1] = 4;  // blue backgrounds show red
    installColorTable(table);
    showText(3, 5, "hi", Color{15, 1});
    EXPECT_EQ(readCell(3, 5).attr, 0x4F);
    EXPECT_EQ(readCell(3, 6).ch, 'i');
    installColorTable(identityColorTable());
    EXPECT_EQ(readCell(3, 5).attr, 0x4F) << "cells keep the colour they were drawn in";
}

TEST(DirectOutput, ScrollsAndRecoloursARectangle) {
    // Sets the colour that clearing leaves in the cells, 0x07, which the last check relies on.
    setColor(7, 0);
    clearScreen();
    // Each row holds its own number, so a digit shows which row it came from.
    for (int r = 1; r <= 4; ++r) showText(r, 1, std::string(1, static_cast<char>('0' + r)));
    scrollArea(1, 1, 4, 1, 1);
    EXPECT_EQ(readCell(1, 1).ch, '2');
    EXPECT_EQ(readCell(3, 1).ch, '4');
    EXPECT_EQ(readCell(4, 1).ch, ' ');
    // A negative count scrolls down: the 2 in row 1 moves to row 3, and the two rows above it are
    // blanked.
    scrollArea(1, 1, 4, 1, -2);
    EXPECT_EQ(readCell(1, 1).ch, ' ');
    EXPECT_EQ(readCell(3, 1).ch, '2');
    recolorArea(3, 1, 1, 2, Color{14, 4});
    EXPECT_EQ(readCell(3, 1).attr, 0x4E);
    EXPECT_EQ(readCell(3, 1).ch, '2');
    // The row below the recoloured one keeps its attribute.
    EXPECT_EQ(readCell(4, 1).attr, 0x07);
}

}  // namespace
}  // namespace vandara::rt

namespace vandara::rt {
namespace {

TEST_F(Colors, MonochromeDisplayFlagDrawsInMonochromeUntilCleared) {
    // The flag acts when an attribute is worked out, without a change to the colour table.
    displayFlags() |= kMonochromeDisplay;
    EXPECT_EQ(attributeFor(15, 1), 0x70) << "a coloured background becomes reverse video";
    EXPECT_EQ(attributeFor(14, 0), 0x0F);
    EXPECT_EQ(attributeFor(2, 0), 0x07);
    EXPECT_EQ(attributeFor(2 + 16, 0), 0x87) << "blink is kept";
    // The fixture's TearDown doesn't reset this flag, so the test has to clear it itself.
    displayFlags() &= static_cast<uint8_t>(~kMonochromeDisplay);
    EXPECT_EQ(attributeFor(15, 1), 0x1F);
}

}  // namespace
}  // namespace vandara::rt
