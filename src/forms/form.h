// Forms: a rectangle of the screen with a colour, a frame, painted areas, lines, boxes, fixed
// texts and fields, laid out as data and drawn by the runtime. Opening a form saves the screen
// beneath it and draws it; closing it, or destroying it (also when a pass of control unwinds it),
// puts back what was beneath. Forms nest; the one opened last is the current form.
//
//     rt::Form box({.row = 11, .col = 14, .rows = 8, .cols = 55, .color = rt::Color::fromByte(0x79),
//                   .frame = rt::Frame::doubleLine(), .alertKeys = {rt::key::Esc}});
//     box.text(1, 22, "Purge Old Data");
//     box.dateField(3, 25, purgeDate);
//     const int go = box.menu({{5, 10, "Press Enter to continue, Esc to cancel"}});
//     box.open();
//     for (;;) {
//         const rt::Accepted got = box.accept();
//         if (got.key == rt::key::Esc) return;
//         if (got.field == go && got.key == rt::key::Enter && box.take()) break;
//     }
//
// Rows and columns of everything inside a form count from 1 at its top left corner. Every colour
// passes through the colour translation table when it is drawn; redraw() draws the form again
// after a new table is installed.
//
// Drawing happens in layers, whatever the order of the declarations: the form's colour, painted
// areas, frame and lines (joined where they meet), fixed texts, fields. Texts and lines without a
// colour of their own take the colour of the area they stand on.
//
// Fields are numbered from 1 in the order they are added. Display fields are only shown; entry
// fields (text, number, date, time), text areas, menus and hidden fields are visited by accept().
// Fields edit a copy of their variable: show() fills them from the variables (open() does it
// too), take() copies them back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/colors.h"
#include "forms/form_binding.h"
#include "forms/form_fields.h"
#include "forms/form_lines.h"
#include "forms/keycodes.h"
#include "platform/text_screen.h"

namespace vandara::rt {

// One key or a range of keycodes, both ends included.
struct KeyRange {
    KeyRange(int key) : first(key), last(key) {}  // NOLINT: a single key reads as a range of one
    KeyRange(int from, int to) : first(from), last(to) {}
    int first;
    int last;
};

// Where a form stands, its size, colours and frame, and the keys that end its accept().
struct FormShape {
    int row = 1;  // the top left corner on the screen
    int col = 1;
    int rows = 25;
    int cols = 80;
    Color color{7, 0};
    Frame frame = Frame::none();        // on the form's edge, in its colour
    std::optional<Color> fieldColor{};  // entry fields; the form's colour when not given
    Color selectedColor{10, 5};         // the field being edited
    bool opaque = true;                 // false: cells with nothing declared stay as they were
    std::vector<KeyRange> alertKeys{};  // keys that end accept() (at most 16 ranges)
};

// What ended accept().
struct Accepted {
    int field = 0;   // the field completed, or the one being edited when a key ended the accept
                     // (0 when the form has no field to edit)
    int key = 0;     // the key; 0 when a hidden field was reached
    int choice = 0;  // for a menu, its item (from 1) chosen or highlighted
};

template <class T>
concept TextVariable = requires(T& v) {
    textAccess(v, size_t{0});
};

class Form : private FieldCanvas {
public:
    explicit Form(FormShape shape);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // --- The layout ------------------------------------------------------------------------

    Form& text(int row, int col, std::string_view text);
    Form& text(int row, int col, std::string_view text, Color color);
    // Fills a rectangle with a character (a blank unless given) in a colour.
    Form& paint(int row, int col, int rows, int cols, Color color, unsigned char ch = ' ');
    // A box from its top left to its bottom right corner.
    Form& box(int top, int left, int bottom, int right, Frame frame);
    Form& box(int top, int left, int bottom, int right, Frame frame, Color color);
    Form& hline(int row, int left, int right, Line line);
    Form& vline(int col, int top, int bottom, Line line);

    // Display fields: a variable (text or number; numbers shown without padding), or nothing,
    // and then set() fills them.
    int display(int row, int col, int width, Align align = Align::Left);
    int display(int row, int col, int width, TextAccess access, Align align = Align::Left);
    template <class Var>
    requires NumberVariable<Var> || TextVariable<Var>
    int display(int row, int col, int width, Var& var, Align align = Align::Left) {
        if constexpr (NumberVariable<Var>)
            return add(makeDisplay(row, col, width, align, numberAccess(var)));
        else
            return add(makeDisplay(row, col, width, align, textAccess(var, static_cast<size_t>(width))));
    }

    // Entry fields. A text field shorter than its FixedString changes only its first `width`
    // characters. A date shows as mm/dd/yy and a time as hh:mm; blank means 0 (no date, no time);
    // an impossible value beeps and keeps the field.
    int textField(int row, int col, int width, TextAccess access);
    template <TextVariable Var>
    int textField(int row, int col, int width, Var& var) {
        return textField(row, col, width, textAccess(var, static_cast<size_t>(width)));
    }
    int numberField(int row, int col, int width, NumberAccess access);
    template <NumberVariable Var>
    int numberField(int row, int col, int width, Var& var) {
        return numberField(row, col, width, numberAccess(var));
    }
    int dateField(int row, int col, NumberAccess access);
    template <NumberVariable Var>
    int dateField(int row, int col, Var& var) {
        return dateField(row, col, numberAccess(var));
    }
    int timeField(int row, int col, NumberAccess access);
    template <NumberVariable Var>
    int timeField(int row, int col, Var& var) {
        return timeField(row, col, numberAccess(var));
    }

    // A text of `lines` lines of `width` characters shown in a window of `windowRows` rows
    // (text_field.h lists its keys).
    int textArea(int row, int col, int windowRows, int width, int lines, TextAccess access);
    template <TextVariable Var>
    int textArea(int row, int col, int windowRows, int width, int lines, Var& var) {
        return textArea(row, col, windowRows, width, lines, textAccess(var));
    }

    // A menu: the cursor keys move between its items (Left and Right when they stand on one
    // row, Up and Down otherwise), Enter or an item's letter chooses. Its variable, if any, holds
    // the item's number (from 1) or its text.
    int menu(std::vector<MenuItem> items);
    int menu(std::vector<MenuItem> items, NumberAccess access);
    int menu(std::vector<MenuItem> items, TextAccess access);
    template <class Var>
    requires NumberVariable<Var> || TextVariable<Var>
    int menu(std::vector<MenuItem> items, Var& var) {
        if constexpr (NumberVariable<Var>)
            return menu(std::move(items), numberAccess(var));
        else
            return menu(std::move(items), textAccess(var));
    }

    // A field that is never shown and completes as soon as the cursor reaches it (with key 0),
    // such as a stop after the last field.
    int hidden();

    void setFieldColor(int field, Color color);

    // --- Open and closed ----------------------------------------------------------------------

    void open();
    void close();
    bool isOpen() const { return open_; }
    void redraw();
    const FormShape& shape() const { return shape_; }

    // --- Fields -------------------------------------------------------------------------------

    void show();  // every field from its variable, drawn again
    void show(int field);
    // Every field that is edited into its variable. When a field holds an impossible value
    // nothing is copied: it beeps, that field becomes the one to edit, and the result is false.
    bool take();
    bool take(int field);
    void set(int field, std::string_view text);   // the field's text, drawn
    std::string value(int field) const;           // the field's text as shown
    void select(int field);                       // the field the next accept starts in
    int current() const { return current_ + 1; }  // 0 when there is none

    // Edits the fields until one is completed (Enter, Tab or Down in an entry field, Tab in a
    // text area, Enter or a letter in a menu), a hidden field is reached, or a key ends it:
    // an alert key of the form, Ctrl-Enter (280, complete the form) or 279 (leave it). Up and
    // Shift-Tab go back a field, Ins switches insert mode. A completed field leaves the next
    // field selected; after a key the same field stays selected.
    Accepted accept();

    // --- Direct output inside the form -----------------------------------------------------------
    // Not part of the layout: redraw() removes it.

    void showText(int row, int col, std::string_view text) const;  // in the form's colour there
    void showText(int row, int col, std::string_view text, Color color) const;
    void clearArea(int row, int col, int rows, int cols) const;  // blanks in the form's colours
    void scrollArea(int row, int col, int rows, int cols, int lines) const;
    void recolorArea(int row, int col, int rows, int cols, Color color) const;
    void setCursor(int row, int col) const;

private:
    struct Paint {
        int row, col, rows, cols;
        Color color;
        unsigned char ch;
    };
    struct Stroke {  // a line or a box
        int top, left, bottom, right;
        Frame frame;
        std::optional<Color> color;
    };
    struct Text {
        int row, col;
        std::string text;
        std::optional<Color> color;
    };
    struct Cell {
        unsigned char ch = ' ';
        Color color;
        bool drawn = false;
    };

    int add(std::unique_ptr<Field> field);
    Field& field(int number) const;
    void compose();
    void drawLayout();
    void drawFields();
    int step(int from, int direction) const;
    void moveTo(int index);
    void installAlertKeys() const;

    // FieldCanvas
    void put(int row, int col, std::string_view text, Color color) const override;
    Color plain(int row, int col) const override;
    Color entry(int row, int col) const override;
    Color selected() const override { return shape_.selectedColor; }

    FormShape shape_;
    std::vector<Paint> paints_;
    std::vector<Stroke> strokes_;
    std::vector<Text> texts_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Cell> cells_;  // the layout composed

    bool open_ = false;
    std::vector<platform::ScreenCell> beneath_;
    int cursorRow_ = 0, cursorCol_ = 0;
    bool cursorVisible_ = true;
    int current_ = -1;   // index of the field being edited
    int direction_ = 1;  // of the last move between fields
};

// The form opened last that is still open, or nullptr.
Form* currentForm();

}  // namespace vandara::rt
