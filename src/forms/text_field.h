// The multi-line text field: a long text edited as lines of a fixed width (the item text is 80
// lines of 70 characters) in a window of fewer rows that scrolls to follow the cursor.
#pragma once

#include <memory>

#include "forms/form_fields.h"

namespace vandara::rt {

// Keys: characters type over (or insert, in insert mode); Backspace and Del delete within the
// line; Enter goes to the start of the next line; the cursor keys move, Left and Right running on
// over the line ends; Home and End go to the start and the end of the line's text; PgUp and PgDn
// move a window's height; Ctrl-PgUp and Ctrl-PgDn go to the first and the last line. Tab
// completes the field; Shift-Tab, and Up on the first line, go to the field before. Typing the
// text's very last cell fills it, as an entry field's last cell does.
std::unique_ptr<Field> makeTextArea(int row, int col, int windowRows, int width, int lines, TextAccess access);

}  // namespace vandara::rt
