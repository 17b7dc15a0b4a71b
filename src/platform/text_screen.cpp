// The PC's text screen held in memory.
#include "platform/text_screen.h"

namespace vandara::platform {

namespace {
bool inside(int row, int col) {
    return row >= 0 && row < TextScreen::kRows && col >= 0 && col < TextScreen::kCols;
}
}  // namespace

ScreenCell TextScreen::cell(int row, int col) const {
    return inside(row, col) ? cells_[row * kCols + col] : ScreenCell{};
}

void TextScreen::setCell(int row, int col, ScreenCell cell) {
    if (!inside(row, col)) return;
    ScreenCell& target = cells_[row * kCols + col];
    if (target == cell) return;
    target = cell;
    ++generation_;
}

void TextScreen::setCursor(int row, int col) {
    if (row == cursorRow_ && col == cursorCol_) return;
    cursorRow_ = row;
    cursorCol_ = col;
    ++generation_;
}

void TextScreen::setCursorVisible(bool visible) {
    if (visible == cursorVisible_) return;
    cursorVisible_ = visible;
    ++generation_;
}

void TextScreen::clear(uint8_t attr) {
    cells_.fill(ScreenCell{' ', attr});
    cursorRow_ = 0;
    cursorCol_ = 0;
    ++generation_;
}

TextScreen& screen() {
    static TextScreen instance;
    return instance;
}

}  // namespace vandara::platform
