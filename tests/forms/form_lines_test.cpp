// Junction characters and lines that join.
#include "forms/form_lines.h"

#include <gtest/gtest.h>

namespace vandara::rt {
namespace {

constexpr Line N = Line::None, S = Line::Single, D = Line::Double;

TEST(FormLines, JunctionCharacters) {
    struct Case {
        Line up, down, left, right;
        unsigned char ch;
    };
    const Case cases[] = {
        {N, N, N, N, 0},
        {S, S, N, N, 0xB3}, {D, D, N, N, 0xBA}, {N, N, S, S, 0xC4}, {N, N, D, D, 0xCD},
        {N, S, N, S, 0xDA}, {N, S, S, N, 0xBF}, {S, N, N, S, 0xC0}, {S, N, S, N, 0xD9},
        {N, D, N, D, 0xC9}, {N, D, D, N, 0xBB}, {D, N, N, D, 0xC8}, {D, N, D, N, 0xBC},
        {N, S, N, D, 0xD5}, {N, D, S, N, 0xB7}, {S, N, N, D, 0xD4}, {D, N, S, N, 0xBD},
        {S, S, N, S, 0xC3}, {S, S, S, N, 0xB4}, {N, S, S, S, 0xC2}, {S, N, S, S, 0xC1}, {S, S, S, S, 0xC5},
        {D, D, N, S, 0xC7}, {D, D, S, N, 0xB6}, {S, S, N, D, 0xC6}, {S, S, D, N, 0xB5},
        {N, S, D, D, 0xD1}, {S, N, D, D, 0xCF}, {N, D, S, S, 0xD2}, {D, N, S, S, 0xD0},
        {S, S, D, D, 0xD8}, {D, D, S, S, 0xD7}, {D, D, D, D, 0xCE},
        {S, D, N, N, 0xBA},  // arms of two weights: the heavier is drawn
        {N, N, S, N, 0xC4},  // a single arm is a piece of line
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxCharacter(c.up, c.down, c.left, c.right), c.ch)
            << int(c.up) << int(c.down) << int(c.left) << int(c.right);
}

TEST(FormLines, LinesCrossingABoxJoinIt) {
    LineCanvas canvas(7, 9);
    canvas.box(1, 1, 7, 9, Frame::doubleLine());
    canvas.horizontal(4, 1, 9, Line::Single);
    canvas.vertical(5, 1, 7, Line::Single);
    EXPECT_EQ(canvas.at(1, 1), 0xC9);
    EXPECT_EQ(canvas.at(4, 1), 0xC7);  // single line into a double side
    EXPECT_EQ(canvas.at(4, 9), 0xB6);
    EXPECT_EQ(canvas.at(1, 5), 0xD1);  // into the double top
    EXPECT_EQ(canvas.at(7, 5), 0xCF);
    EXPECT_EQ(canvas.at(4, 5), 0xC5);
    EXPECT_EQ(canvas.at(4, 3), 0xC4);
    EXPECT_EQ(canvas.at(2, 2), 0);
    canvas.horizontal(10, 1, 9, Line::Single);  // outside: dropped
    EXPECT_EQ(canvas.at(10, 1), 0);
}

TEST(FormLines, MixedFrameCorners) {
    LineCanvas canvas(4, 6);
    canvas.box(1, 1, 4, 6, Frame::mixed());
    EXPECT_EQ(canvas.at(1, 1), 0xDA);
    EXPECT_EQ(canvas.at(1, 6), 0xB7);  // single top into a double side
    EXPECT_EQ(canvas.at(4, 1), 0xD4);  // single side into a double bottom
    EXPECT_EQ(canvas.at(4, 6), 0xBC);
    EXPECT_EQ(canvas.at(2, 1), 0xB3);
    EXPECT_EQ(canvas.at(2, 6), 0xBA);
    EXPECT_EQ(canvas.at(1, 3), 0xC4);
    EXPECT_EQ(canvas.at(4, 3), 0xCD);
}

}  // namespace
}  // namespace vandara::rt
