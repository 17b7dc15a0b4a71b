// Direct output on the 25 x 80 screen, rows and columns from 1: text, clearing, scrolling and
// recolouring a rectangle, the cursor, and reading cells back.
#pragma once

#include <string_view>

#include "forms/colors.h"
#include "platform/text_screen.h"

namespace vandara::rt {

// Text at a place in the current colour (or the given one); cut at the right edge.
void showText(int row, int col, std::string_view text);
void showText(int row, int col, std::string_view text, Color color);

// Fills a rectangle with blanks in the current colour.
void clearArea(int row, int col, int rows, int cols);
void clearScreen();

// Scrolls a rectangle up (lines > 0) or down (lines < 0); the rows that open are blank in the
// current colour.
void scrollArea(int row, int col, int rows, int cols, int lines);

// Gives every cell of a rectangle the colour, keeping the characters.
void recolorArea(int row, int col, int rows, int cols, Color color);

// Fills a rectangle with one character in a colour.
void fillArea(int row, int col, int rows, int cols, unsigned char ch, Color color);

void setCursor(int row, int col);
void showCursor();
void hideCursor();

platform::ScreenCell readCell(int row, int col);
int cursorRow();  // from 1
int cursorCol();  // from 1

}  // namespace vandara::rt
