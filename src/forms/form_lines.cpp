// Junction characters of code page 437 and the line canvas.
#include "forms/form_lines.h"

#include <algorithm>

namespace vandara::rt {

namespace {
// Indexed by the arms present (up 1, down 2, left 4, right 8), then by the weights: vertical
// single with horizontal single, single with double, double with single, double with double.
constexpr unsigned char kJunctions[16][4] = {
    {0, 0, 0, 0},              // none
    {0xB3, 0xB3, 0xBA, 0xBA},  // up
    {0xB3, 0xB3, 0xBA, 0xBA},  // down
    {0xB3, 0xB3, 0xBA, 0xBA},  // up down
    {0xC4, 0xCD, 0xC4, 0xCD},  // left
    {0xD9, 0xBE, 0xBD, 0xBC},  // up left
    {0xBF, 0xB8, 0xB7, 0xBB},  // down left
    {0xB4, 0xB5, 0xB6, 0xB9},  // up down left
    {0xC4, 0xCD, 0xC4, 0xCD},  // right
    {0xC0, 0xD4, 0xD3, 0xC8},  // up right
    {0xDA, 0xD5, 0xD6, 0xC9},  // down right
    {0xC3, 0xC6, 0xC7, 0xCC},  // up down right
    {0xC4, 0xCD, 0xC4, 0xCD},  // left right
    {0xC1, 0xCF, 0xD0, 0xCA},  // up left right
    {0xC2, 0xD1, 0xD2, 0xCB},  // down left right
    {0xC5, 0xD8, 0xD7, 0xCE},  // all four
};

Line heavier(Line a, Line b) { return std::max(a, b); }
}  // namespace

unsigned char boxCharacter(Line up, Line down, Line left, Line right) {
    const int present = (up != Line::None ? 1 : 0) | (down != Line::None ? 2 : 0) | (left != Line::None ? 4 : 0) |
                        (right != Line::None ? 8 : 0);
    const bool verticalDouble = heavier(up, down) == Line::Double;
    const bool horizontalDouble = heavier(left, right) == Line::Double;
    return kJunctions[present][(verticalDouble ? 2 : 0) + (horizontalDouble ? 1 : 0)];
}

LineCanvas::LineCanvas(int rows, int cols)
    : rows_(std::max(rows, 0)),
      cols_(std::max(cols, 0)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(cols_)) {}

LineCanvas::Arms* LineCanvas::cell(int row, int col) {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return nullptr;
    return &cells_[indexOf(row, col)];
}

void LineCanvas::lay(int fixed, int first, int last, bool across, Line line) {
    if (line == Line::None) return;
    if (first > last) std::swap(first, last);
    for (int i = first; i <= last; ++i) {
        Arms* arms = across ? cell(fixed, i) : cell(i, fixed);
        if (!arms) continue;
        Line& before = across ? arms->left : arms->up;
        Line& after = across ? arms->right : arms->down;
        // A line of one cell still shows as a piece of line.
        if (i > first || first == last) before = heavier(before, line);
        if (i < last || first == last) after = heavier(after, line);
    }
}

void LineCanvas::horizontal(int row, int left, int right, Line line) { lay(row, left, right, true, line); }

void LineCanvas::vertical(int col, int top, int bottom, Line line) { lay(col, top, bottom, false, line); }

void LineCanvas::box(int top, int left, int bottom, int right, Frame frame) {
    horizontal(top, left, right, frame.top);
    horizontal(bottom, left, right, frame.bottom);
    vertical(left, top, bottom, frame.left);
    vertical(right, top, bottom, frame.right);
}

unsigned char LineCanvas::at(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return 0;
    const Arms& a = cells_[indexOf(row, col)];
    return boxCharacter(a.up, a.down, a.left, a.right);
}

}  // namespace vandara::rt
