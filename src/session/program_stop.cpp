// The Ctrl-Break box.
#include "session/program_stop.h"

#include "context/quit.h"
#include "control/control.h"
#include "forms/form.h"
#include "forms/keyboard.h"

namespace vandara {

void programStop() {
    rt::Form box(
        {.row = 9, .col = 15, .rows = 7, .cols = 50, .color = rt::Color{15, 4}, .frame = rt::Frame::doubleLine()});
    const auto centred = [&](int row, std::string_view text) {
        box.text(row, 1 + static_cast<int>(50 - text.size() + 1) / 2, text);
    };
    centred(1, " Program Stop ");
    centred(3, "Ctrl-Break");
    centred(5, "Press Esc to quit program, Enter to continue");
    box.open();
    for (;;) {
        const int key = rt::waitKey();
        if (key == rt::key::Esc || key == rt::key::FormLeave || key == rt::key::ctrl('Q')) rt::passControl(QUIT);
        if (key == rt::key::Enter || key == rt::key::CtrlEnter) return;
    }
}

}  // namespace vandara
