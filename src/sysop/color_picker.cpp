// PICKCOLOR: a grid of every foreground over every background, shown in true colours, with a
// marking box that the cursor keys move round it.
#include "sysop/color_picker.h"

#include <optional>
#include <string>

#include "forms/beep.h"
#include "forms/colors.h"
#include "forms/direct_output.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "sysop/color_categories.h"
#include "values/strings.h"

namespace vandara {

using namespace sysop;

namespace {

// Positions of the marking box's top left corner; the cell it marks is one row and column further.
constexpr int kFirstRow = 5, kLastRow = 19;
constexpr int kFirstCol = 3, kLastCol = 33;
constexpr int kBlink = 16;

struct Cursor {
    int row = kFirstRow;
    int col = kFirstCol;
    bool blink = false;

    int foreground() const { return (col - kFirstCol) / 2 + (blink ? kBlink : 0); }
    int background() const { return (row - kFirstRow) / 2; }
};

int stepped(int at, int by, int first, int last) {
    at += by;
    if (at < first) return last;
    if (at > last) return first;
    return at;
}

// Moves the cursor for a key; false for a key that means nothing here.
bool move(Cursor& cursor, int key) {
    switch (key) {
        case rt::key::Up: cursor.row = stepped(cursor.row, -2, kFirstRow, kLastRow); return true;
        case rt::key::Down: cursor.row = stepped(cursor.row, 2, kFirstRow, kLastRow); return true;
        case rt::key::Left: cursor.col = stepped(cursor.col, -2, kFirstCol, kLastCol); return true;
        case rt::key::Right: cursor.col = stepped(cursor.col, 2, kFirstCol, kLastCol); return true;
        case rt::key::Home: cursor.col = kFirstCol; return true;
        case rt::key::End: cursor.col = kLastCol; return true;
        case rt::key::PgUp: cursor.row = kFirstRow; return true;
        case rt::key::PgDn: cursor.row = kLastRow; return true;
        case rt::key::CtrlPgUp: cursor = {kFirstRow, kFirstCol, cursor.blink}; return true;
        case rt::key::CtrlPgDn: cursor = {kLastRow, kLastCol, cursor.blink}; return true;
        case 'B':
        case 'b': cursor.blink = !cursor.blink; return true;
        default: return false;
    }
}

std::string sample(const Cursor& cursor) {
    return std::string(kColorNames[static_cast<size_t>(cursor.foreground() % kBlink)]) +
           (cursor.blink ? " Blink" : "") + " on " + std::string(kColorNames[static_cast<size_t>(cursor.background())]);
}

}  // namespace

void PICKCOLOR() {
    rt::installColorTable(rt::identityColorTable());
    rt::Form picker({.row = 1, .col = 1, .rows = 23, .cols = 37, .color = rt::Color::fromByte(0x07)});
    for (int b = 0; b < 8; ++b) {
        picker.paint(6 + 2 * b, 3, 1, 33, rt::Color{0, b});
        for (int f = 0; f < 16; ++f) picker.text(6 + 2 * b, 4 + 2 * f, "\xFE", rt::Color{f, b});
    }
    picker.text(22, 8, "Press B to toggle Blink");
    picker.open();
    rt::hideCursor();

    // A table entry outside the grid's range would put the cursor off it.
    Cursor cursor;
    const int foreground = gibChosenForeground & 31;
    cursor.row = kFirstRow + 2 * (gibChosenBackground & 7);
    cursor.blink = foreground >= kBlink;
    cursor.col = kFirstCol + 2 * (foreground % kBlink);

    for (;;) {
        const rt::Color chosen{cursor.foreground(), cursor.background()};
        picker.showText(3, 2, rt::center(sample(cursor), 35), chosen);
        rt::Form mark({.row = cursor.row,
                       .col = cursor.col,
                       .rows = 3,
                       .cols = 3,
                       .color = rt::Color::fromByte(0x0F),
                       .frame = rt::Frame::singleLine(),
                       .opaque = false});
        mark.open();
        int key;
        while (!move(cursor, key = rt::waitKey())) {
            if (key == rt::key::Enter || key == rt::key::Esc) {
                gibChosenForeground = static_cast<uint8_t>(chosen.foreground);
                gibChosenBackground = static_cast<uint8_t>(chosen.background);
                return;
            }
            rt::beep();
        }
    }
}

}  // namespace vandara
