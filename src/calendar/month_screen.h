// The month view's screen: the title, the grid of day numbers and counts read from CAL.DAT,
// the help panel and the highlight bar. SHOWCAL drives it from the keyboard.
#pragma once

#include <array>
#include <string_view>

#include "forms/form.h"
#include "items/month_grid.h"
#include "items/version.h"

namespace vandara::calendar {

class MonthScreen {
public:
    MonthScreen();

    // Opens the screen with its version field filled, the cursor hidden.
    void open();
    void close();
    // The screen drawn again in the colours of the installed table.
    void redraw();
    void showVersion();

    // The title, the day numbers and each date's counts from CAL.DAT.
    void drawMonth(int month, int year);
    // Puts the highlight bar on a cell (1-42).
    void highlight(int cell);

    const MonthLayout& layout() const { return layout_; }
    // True when the cell's counts field shows counts.
    bool hasCounts(int cell) const;

private:
    rt::Form form_;
    int versionField_ = 0;
    int titleField_ = 0;
    std::array<int, kCells> dayFields_{};
    std::array<int, kCells> countsFields_{};
    MonthLayout layout_;
    int highlighted_ = 0;
};

}  // namespace vandara::calendar
