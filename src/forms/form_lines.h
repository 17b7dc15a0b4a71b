// Frames and lines of forms: single, double and block frames, mixed frames, and a canvas of line
// cells that picks the code page 437 junction where lines meet (a single line crossing a double
// frame gives the right tee, and so on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vandara::rt {

enum class Line : uint8_t { None, Single, Double };

// The four sides of a rectangle, or a character that every border cell is made of.
struct Frame {
    Line top = Line::None;
    Line right = Line::None;
    Line bottom = Line::None;
    Line left = Line::None;
    unsigned char block = 0;  // not 0: a frame of this character instead of lines

    static constexpr Frame none() { return {}; }
    static constexpr Frame singleLine() { return {Line::Single, Line::Single, Line::Single, Line::Single}; }
    static constexpr Frame doubleLine() { return {Line::Double, Line::Double, Line::Double, Line::Double}; }
    // Single line on the top and left, double line on the right and bottom.
    static constexpr Frame mixed() { return {Line::Single, Line::Double, Line::Double, Line::Single}; }
    // The full block character 0xDB all round.
    static constexpr Frame blocks() { return {Line::None, Line::None, Line::None, Line::None, 0xDB}; }

    bool empty() const {
        return block == 0 && top == Line::None && right == Line::None && bottom == Line::None && left == Line::None;
    }
};

// The box-drawing character for a cell whose arms reach up, down, left and right with the given
// lines; 0 when no arm is set. Where the two vertical (or horizontal) arms differ, the heavier
// one is drawn, as code page 437 has no character that mixes them.
unsigned char boxCharacter(Line up, Line down, Line left, Line right);

// A grid of cells on which lines are laid; where lines meet, their arms combine.
class LineCanvas {
public:
    LineCanvas(int rows, int cols);

    // Rows and columns from 1; parts outside the canvas are dropped.
    void horizontal(int row, int left, int right, Line line);
    void vertical(int col, int top, int bottom, Line line);
    void box(int top, int left, int bottom, int right, Frame frame);

    // The character of a cell, 0 when no line passes through it.
    unsigned char at(int row, int col) const;

private:
    size_t indexOf(int row, int col) const {
        return static_cast<size_t>(row - 1) * static_cast<size_t>(cols_) + static_cast<size_t>(col - 1);
    }
    struct Arms {
        Line up = Line::None, down = Line::None, left = Line::None, right = Line::None;
    };
    Arms* cell(int row, int col);
    // A line from `first` to `last` along row `fixed` (across) or column `fixed`.
    void lay(int fixed, int first, int last, bool across, Line line);
    int rows_;
    int cols_;
    std::vector<Arms> cells_;
};

}  // namespace vandara::rt
