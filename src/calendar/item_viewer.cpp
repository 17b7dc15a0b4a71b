// RECVITEM: the viewer's lines, its paging and scrolling, and its debug traces.
#include "calendar/item_viewer.h"

#include <algorithm>
#include <string>

#include "context/fatal_error.h"
#include "context/trace.h"
#include "control/errors.h"
#include "data/records.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "items/item_text.h"
#include "items/last_text_line.h"
#include "values/dates.h"
#include "values/memory_table.h"
#include "values/strings.h"
#include "values/times.h"

namespace vandara {

namespace {

constexpr int kWindowRows = 18;
constexpr int kLineWidth = 70;
constexpr int kFirstRow = 2;  // of the window, inside the box
constexpr int kFirstCol = 3;

using Line = FixedString<kLineWidth>;

std::string n(int value) { return std::to_string(value); }

// The lines sit in a table numbered from 1, and the window shows lines isCFL to isCLL of it. Every
// move must keep both in step with what is drawn, because the next move and the command hints are
// worked out from them.
class ItemViewer {
public:
    ItemViewer();
    void run();

private:
    void addLine(std::string_view text);
    Line line(int number) const;
    void showLine(int number, int row) const;
    void showPage();
    void showCommands();
    void scrollDown();
    void scrollUp();
    int count() const { return lines_.count(); }

    rt::Form box_;
    int commandField_ = 0;
    rt::MemoryTable<Line> lines_;
    int isCFL = 1;  // the line on the window's first row
    int isCLL = 1;  // the line on its last used row
};

ItemViewer::ItemViewer()
    : box_({.row = 2, .col = 4, .rows = 20, .cols = 74, .color = {9, 7}, .frame = rt::Frame::mixed()}) {
    commandField_ = box_.display(20, 13, 50, rt::Align::Center);
}

void ItemViewer::addLine(std::string_view text) {
    if (!lines_.add(Line(text))) FATALERROR("RECVITEM - " + rt::errorText());
}

Line ItemViewer::line(int number) const {
    Line text;
    lines_.get(number, text);
    return text;
}

// Rows count from 1 within the window: row 1 is box row 2 and row 18 is box row 19, just above the
// command line.
void ItemViewer::showLine(int number, int row) const {
    box_.showText(kFirstRow + row - 1, kFirstCol, line(number).view());
}

// Called after each move, since the hints depend on which lines are now out of sight.
void ItemViewer::showCommands() {
    std::string commands;
    if (isCLL < count()) commands += "(F)orward ";
    if (isCFL > 1) commands += "(B)ackward ";
    commands += "<Esc> - Exit";
    box_.set(commandField_, commands);
}

// Draws from isCFL until the lines or the 18 rows run out, and leaves isCLL on the last line
// drawn. isCFL must be a line that exists, as the end is found only by isCLL meeting count(). With
// 30 lines and isCFL 19, it fills 12 rows and isCLL ends at 30.
void ItemViewer::showPage() {
    traceLine("displaypage routine");
    box_.clearArea(kFirstRow, kFirstCol, kWindowRows, kLineWidth);
    isCLL = isCFL;
    traceLine("setting isCLL to " + n(isCLL));
    int ibndx = 1;
    for (;; ++ibndx, ++isCLL) {
        traceLine("in loop - ibndx " + n(ibndx) + " isCLL " + n(isCLL));
        showLine(isCLL, ibndx);
        if (isCLL == count()) {
            traceLine("breaking out of loop - ibndx is " + n(ibndx));
            break;
        }
        if (ibndx == kWindowRows) break;
    }
    traceLine("after loop - ibndx is " + n(ibndx));
    traceLine("after loop - isCFL " + n(isCFL) + " isCLL " + n(isCLL));
    showCommands();
}

void ItemViewer::scrollDown() {
    if (isCLL >= count()) return;
    box_.scrollArea(kFirstRow, kFirstCol, kWindowRows, kLineWidth, 1);
    ++isCFL;
    ++isCLL;
    // Lines remain below only when the window is full, so the new line belongs on the bottom row.
    showLine(isCLL, kWindowRows);
    showCommands();
}

// Back one line whenever lines lie above the window; a window that is not full keeps its last
// line.
void ItemViewer::scrollUp() {
    if (isCFL <= 1) return;
    // Taken before isCFL moves. With 30 lines, a full window of 13 to 30 becomes 12 to 29, while a
    // short one of 19 to 30 grows to 18 to 30.
    const bool full = isCLL - isCFL + 1 == kWindowRows;
    box_.scrollArea(kFirstRow, kFirstCol, kWindowRows, kLineWidth, -1);
    --isCFL;
    if (full) --isCLL;
    showLine(isCFL, 1);
    showCommands();
}

void ItemViewer::run() {
    lines_.free();
    box_.open();
    GETMEMO(ITM.ilID, "V");
    const int16_t used = LASTMEMOLINE(MMO.s70Line);
    addLine(std::string(ITM.s40UserName.view()) + "   " + rt::mmddyy(ITM.ilEventDate) + "     " +
            rt::time12(ITM.ilEventTime));
    addLine(rt::upper(ITM.s70Desc.view()));
    // The three heading lines scroll with the text and give showPage a line to draw even when the
    // item has no text.
    addLine(std::string(kLineWidth, '-'));
    for (int i = 0; i < used; ++i) addLine(MMO.s70Line[static_cast<size_t>(i)].view());
    isCFL = 1;
    showPage();
    for (;;) {
        switch (rt::waitKey()) {
            case rt::key::Esc: lines_.free(); return;
            case rt::key::Down: scrollDown(); break;
            case rt::key::Up: scrollUp(); break;
            case rt::key::PgDn:
            case 'F':
            case 'f':
                if (isCLL < count()) {
                    isCFL = isCLL + 1;
                    showPage();
                }
                break;
            case rt::key::PgUp:
            case 'B':
            case 'b':
                // Stops at the first line: from isCFL 12, 12 - 18 gives -6, which becomes 1.
                isCFL = std::max(isCFL - kWindowRows, 1);
                showPage();
                break;
            default: break;
        }
    }
}

}  // namespace

void RECVITEM() {
    ItemViewer viewer;
    viewer.run();
}

}  // namespace vandara
