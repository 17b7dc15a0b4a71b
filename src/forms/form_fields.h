// The kinds of form fields and what a form asks of them. Screens do not use these directly: they
// add fields through Form (form.h), which makes them with the functions at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/colors.h"
#include "forms/form_binding.h"

namespace vandara::rt {

enum class Align { Left, Right, Center };

// One choice of a menu field, at a place of the form.
struct MenuItem {
    int row = 1;
    int col = 1;
    std::string text;
    char letter = 0;  // typing it (either case) chooses the item; 0 for none
    int width = 0;    // cells the highlight covers; 0 for the text's length
};

// What a key did to the field being edited.
enum class FieldAction {
    Stay,      // handled (or ignored); editing goes on
    Refuse,    // not accepted here: beep
    Complete,  // the user moves on from the field: it is completed
    Next,      // move to the next field without completing this one
    Previous,  // move to the field before
};

// The form a field draws on; rows and columns inside the form, from 1.
class FieldCanvas {
public:
    virtual ~FieldCanvas() = default;
    virtual void put(int row, int col, std::string_view text, Color color) const = 0;
    virtual Color plain(int row, int col) const = 0;  // the form's own colour there
    virtual Color entry(int row, int col) const = 0;  // an entry field's colour there
    virtual Color selected() const = 0;               // the field being edited
};

class Field {
public:
    virtual ~Field() = default;

    virtual bool visited() const { return true; }  // false: shown only, never edited
    virtual bool hidden() const { return false; }  // completes as soon as it is reached

    virtual void load() {}  // from the variable
    virtual bool valid() const { return true; }
    virtual void store() {}                // to the variable; only called when valid
    virtual std::string text() const = 0;  // what the field holds, as shown
    virtual void setText(std::string_view text) = 0;

    virtual void draw(const FieldCanvas& canvas, bool editing) const = 0;
    virtual void enter() {}  // becomes the field being edited
    virtual FieldAction key(int keycode, bool insertMode) {
        (void)keycode;
        (void)insertMode;
        return FieldAction::Stay;
    }
    virtual int choice() const { return 0; }
    // Where the cursor stands while the field is edited; nothing when it shows no cursor.
    virtual std::optional<std::pair<int, int>> cursor() const { return std::nullopt; }

    std::optional<Color> color;  // the field's own colour instead of the form's
};

// Fields shown only. An access with no functions leaves the field unbound: Form::set fills it.
std::unique_ptr<Field> makeDisplay(int row, int col, int width, Align align, TextAccess access);
std::unique_ptr<Field> makeDisplay(int row, int col, int width, Align align, NumberAccess access);

// Entry fields. Text: any character, with insert mode. Number: digits and a sign, refused when
// beyond the variable's range. Date: mm/dd/yy. Time: hh:mm on the 24-hour clock. Typing a field's
// last cell fills it: the characters that follow are refused, until another key (Backspace then
// erases that last cell, End lets the next character replace it).
std::unique_ptr<Field> makeTextEntry(int row, int col, int width, TextAccess access);
std::unique_ptr<Field> makeNumberEntry(int row, int col, int width, NumberAccess access);
std::unique_ptr<Field> makeDateEntry(int row, int col, NumberAccess access);
std::unique_ptr<Field> makeTimeEntry(int row, int col, NumberAccess access);

// A menu; bound to a number it holds the item number (from 1), bound to a text the item's text.
std::unique_ptr<Field> makeMenu(std::vector<MenuItem> items, NumberAccess access);
std::unique_ptr<Field> makeMenu(std::vector<MenuItem> items, TextAccess access);

std::unique_ptr<Field> makeHidden();

}  // namespace vandara::rt
