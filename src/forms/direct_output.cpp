// Direct output writes the text screen; colours pass through the translation table.
#include "forms/direct_output.h"

namespace vandara::rt {

namespace {
using platform::ScreenCell;
using platform::TextScreen;
// Writes straight to the platform's text screen, turning rows and columns counted from 1 into the
// screen's own, counted from 0. Clearing goes through fillArea with the colour current at the time
// of the call, and scrolling copies cells and then clears the rows that open.
TextScreen& scr() { return platform::screen(); }
}  // namespace

void showText(int row, int col, std::string_view text) { showText(row, col, text, currentColor()); }

void showText(int row, int col, std::string_view text, Color color) {
    // The colour is translated once, before the loop, so the whole text gets one attribute.
    const uint8_t attr = color.attribute();
    for (size_t i = 0; i < text.size(); ++i)
        scr().setCell(row - 1, col - 1 + static_cast<int>(i), ScreenCell{static_cast<uint8_t>(text[i]), attr});
}

void fillArea(int row, int col, int rows, int cols, unsigned char ch, Color color) {
    const uint8_t attr = color.attribute();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) scr().setCell(row - 1 + r, col - 1 + c, ScreenCell{ch, attr});
}

void clearArea(int row, int col, int rows, int cols) { fillArea(row, col, rows, cols, ' ', currentColor()); }

void clearScreen() { clearArea(1, 1, TextScreen::kRows, TextScreen::kCols); }

void scrollArea(int row, int col, int rows, int cols, int lines) {
    if (lines == 0 || rows <= 0) return;
    const int top = row - 1;
    const int left = col - 1;
    const int n = lines > 0 ? lines : -lines;
    // When the distance reaches the height no row survives, so the rectangle is just cleared.
    if (n >= rows) {
        clearArea(row, col, rows, cols);
        return;
    }
    if (lines > 0) {
        // Upwards, rows are copied from the top so that each is read before it is overwritten.
        // With 5 rows and 2 lines, rows 0 to 2 take rows 2 to 4, and rows 3 and 4 are cleared.
        for (int r = 0; r < rows - n; ++r)
            for (int c = 0; c < cols; ++c) scr().setCell(top + r, left + c, scr().cell(top + r + n, left + c));
        clearArea(row + rows - n, col, n, cols);
    } else {
        // Downwards the copy runs from the bottom for the same reason; from the top it would
        // repeat the first rows.
        for (int r = rows - 1; r >= n; --r)
            for (int c = 0; c < cols; ++c) scr().setCell(top + r, left + c, scr().cell(top + r - n, left + c));
        clearArea(row, col, n, cols);
    }
}

void recolorArea(int row, int col, int rows, int cols, Color color) {
    const uint8_t attr = color.attribute();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            ScreenCell cell = scr().cell(row - 1 + r, col - 1 + c);
            cell.attr = attr;
            scr().setCell(row - 1 + r, col - 1 + c, cell);
        }
}

void setCursor(int row, int col) { scr().setCursor(row - 1, col - 1); }
void showCursor() { scr().setCursorVisible(true); }
void hideCursor() { scr().setCursorVisible(false); }

platform::ScreenCell readCell(int row, int col) { return scr().cell(row - 1, col - 1); }
int cursorRow() { return scr().cursorRow() + 1; }
int cursorCol() { return scr().cursorCol() + 1; }

}  // namespace vandara::rt
