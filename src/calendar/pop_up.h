// The calendar's small boxes: yellow on red in a double-line frame, a line of text on each row
// from the second. A box closes, giving back the screen beneath, when it goes out of scope.
#pragma once

#include <initializer_list>
#include <string_view>

#include "forms/form.h"

namespace vandara::calendar {

class PopUp {
public:
    PopUp(int row, int col, int rows, int cols, std::initializer_list<std::string_view> lines);

    // Opens the box and waits for y or n (OKAY): true for yes. The box stays open.
    bool askYesNo();
    // Opens the box and waits for any one key. The box stays open.
    void waitForKey();

private:
    rt::Form form_;
};

}  // namespace vandara::calendar
