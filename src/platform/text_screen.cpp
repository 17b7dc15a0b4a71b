// The PC's text screen held in memory: the writes that change several things at once, and the
// copy another thread takes.
#include "platform/text_screen.h"

namespace vandara::platform {

namespace {
template <typename T>
void store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
template <typename T>
T load(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
}  // namespace

void TextScreen::setCursor(int row, int col) {
    if (row == cursorRow_ && col == cursorCol_) return;
    store(cursorRow_, row);
    store(cursorCol_, col);
    changed();
}

void TextScreen::setCursorVisible(bool visible) {
    if (visible == cursorVisible_) return;
    store(cursorVisible_, visible);
    changed();
}

void TextScreen::clear(uint8_t attr) {
    for (ScreenCell& cell : cells_) store(cell, ScreenCell{' ', attr});
    store(cursorRow_, 0);
    store(cursorCol_, 0);
    changed();
}

TextScreen::Snapshot TextScreen::snapshot() const {
    Snapshot copy;
    copy.generation = generation();
    for (size_t i = 0; i < cells_.size(); ++i) copy.cells[i] = load(cells_[i]);
    copy.cursorRow = load(cursorRow_);
    copy.cursorCol = load(cursorCol_);
    copy.cursorVisible = load(cursorVisible_);
    return copy;
}

}  // namespace vandara::platform
