// The PC's 80 x 25 colour text screen: cells of character and attribute, and the cursor.
//
// The foreground writes it; the local console may read it from a thread of its own while the
// foreground is busy, as a PC's display shows video memory while the program runs. Writes are
// single relaxed stores and the generation a release store, so they cost what plain ones do, and
// snapshot() reads a screen that is whole cell by cell (a change it half sees raises the
// generation and is drawn next time).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vandara::platform {

// One cell: the code page 437 character, then the PC attribute (bits 0-3 foreground with bit 3 as
// intensity, bits 4-6 background, bit 7 blink).
struct alignas(2) ScreenCell {
    uint8_t ch = 0;
    uint8_t attr = 0;
    bool operator==(const ScreenCell&) const = default;
};
static_assert(sizeof(ScreenCell) == 2);
static_assert(std::atomic_ref<ScreenCell>::is_always_lock_free);

class TextScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    using Cells = std::array<ScreenCell, size_t{kRows} * kCols>;

    // A copy taken from any thread.
    struct Snapshot {
        Cells cells;
        int cursorRow, cursorCol;
        bool cursorVisible;
        uint64_t generation;  // the screen's generation when the copy began
    };

    // Rows and columns count from 0; positions outside the screen are ignored on write and read
    // back as an empty cell.
    ScreenCell cell(int row, int col) const { return inside(row, col) ? cells_[index(row, col)] : ScreenCell{}; }
    void setCell(int row, int col, ScreenCell cell) {
        if (!inside(row, col)) return;
        ScreenCell& target = cells_[index(row, col)];
        if (target == cell) return;
        std::atomic_ref<ScreenCell>(target).store(cell, std::memory_order_relaxed);
        changed();
    }
    const Cells& cells() const { return cells_; }  // the writing thread's view

    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    bool cursorVisible() const { return cursorVisible_; }
    void setCursor(int row, int col);
    void setCursorVisible(bool visible);

    // Grows on every change, so a renderer can tell cheaply whether anything needs drawing.
    uint64_t generation() const {
        return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(generation_)).load(std::memory_order_acquire);
    }
    Snapshot snapshot() const;

    // Clears every cell to the given attribute and homes the cursor.
    void clear(uint8_t attr);

    bool operator==(const TextScreen& other) const {
        return cells_ == other.cells_ && cursorRow_ == other.cursorRow_ && cursorCol_ == other.cursorCol_ &&
               cursorVisible_ == other.cursorVisible_;
    }

    // Where a cell inside the screen lies in Cells.
    static size_t index(int row, int col) { return static_cast<size_t>(row) * kCols + static_cast<size_t>(col); }

private:
    static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }
    // Only the writing thread writes the generation, so it reads its own value plainly.
    void changed() { std::atomic_ref<uint64_t>(generation_).store(generation_ + 1, std::memory_order_release); }

    alignas(8) Cells cells_{};
    int cursorRow_ = 0;
    int cursorCol_ = 0;
    bool cursorVisible_ = true;
    uint64_t generation_ = 0;
};

// The one screen of the program (display page 0).
inline TextScreen& screen() {
    static TextScreen instance;
    return instance;
}

}  // namespace vandara::platform
