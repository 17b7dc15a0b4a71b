// The calendar's question and notice boxes.
#include "calendar/pop_up.h"

#include "context/yes_or_no.h"
#include "forms/keyboard.h"

namespace vandara::calendar {

namespace {
constexpr rt::Color kBoxColor{14, 4};
constexpr int kTextCol = 3;  // one blank inside the frame
}  // namespace

PopUp::PopUp(int row, int col, int rows, int cols, std::initializer_list<std::string_view> lines)
    : form_(
          {.row = row, .col = col, .rows = rows, .cols = cols, .color = kBoxColor, .frame = rt::Frame::doubleLine()}) {
    int at = 2;
    for (std::string_view line : lines) form_.text(at++, kTextCol, line);
}

bool PopUp::askYesNo() {
    form_.open();
    return OKAY() == 1;
}

void PopUp::waitForKey() {
    form_.open();
    rt::waitKey();
}

}  // namespace vandara::calendar
