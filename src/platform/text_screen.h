// The PC's 80 x 25 colour text screen: cells of character and attribute, and the cursor.
#pragma once

#include <array>
#include <cstdint>

namespace vandara::platform {

// One cell: the code page 437 character, then the PC attribute (bits 0-3 foreground with bit 3 as
// intensity, bits 4-6 background, bit 7 blink).
struct ScreenCell {
    uint8_t ch = 0;
    uint8_t attr = 0;
    bool operator==(const ScreenCell&) const = default;
};
static_assert(sizeof(ScreenCell) == 2);

class TextScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    using Cells = std::array<ScreenCell, kRows * kCols>;

    // Rows and columns count from 0; positions outside the screen are ignored on write and read
    // back as an empty cell.
    ScreenCell cell(int row, int col) const;
    void setCell(int row, int col, ScreenCell cell);
    const Cells& cells() const { return cells_; }

    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    bool cursorVisible() const { return cursorVisible_; }
    void setCursor(int row, int col);
    void setCursorVisible(bool visible);

    // Grows on every change, so a renderer can tell cheaply whether anything needs drawing.
    uint64_t generation() const { return generation_; }

    // Clears every cell to the given attribute and homes the cursor.
    void clear(uint8_t attr);

    bool operator==(const TextScreen& other) const {
        return cells_ == other.cells_ && cursorRow_ == other.cursorRow_ &&
               cursorCol_ == other.cursorCol_ && cursorVisible_ == other.cursorVisible_;
    }

private:
    Cells cells_{};
    int cursorRow_ = 0;
    int cursorCol_ = 0;
    bool cursorVisible_ = true;
    uint64_t generation_ = 0;
};

// The one screen of the program (display page 0).
TextScreen& screen();

}  // namespace vandara::platform
