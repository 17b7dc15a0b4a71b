// SYSOP_M: the sysop's maintenance tools on one row of a full-screen menu.
#include "sysop/purge.h"
#include "sysop/sysop_menu.h"
#include "sysop/verify_calendar.h"

#include "forms/direct_output.h"
#include "forms/form.h"
#include "sysop/form_colors.h"
#include "sysop/recurring_events_form.h"

namespace vandara {

using namespace sysop;

void SYSOP_M() {
    enum Choice { Verify = 1, Purge, Events, Exit };
    rt::Form menu({.color = kMenuColor, .selectedColor = kSelectedFieldColor, .alertKeys = {rt::key::Esc}});
    menu.box(2, 1, 4, 80, rt::Frame::doubleLine());
    menu.paint(5, 1, 21, 80, kMenuColor, 0xB0);
    const int tools = menu.menu(
        {{3, 4, "Verify Calendar", 'V'}, {3, 22, "Purge Old Data", 'P'}, {3, 50, "Events", 'E'}, {3, 72, "Exit", 'X'}});
    menu.open();
    rt::hideCursor();
    for (;;) {
        const rt::Accepted got = menu.accept();
        if (got.key == rt::key::Esc || got.key == rt::key::FormLeave) return;
        if (got.field != tools || got.key == rt::key::CtrlEnter) continue;
        switch (got.choice) {
            case Verify: VERIFYCAL(); break;
            case Purge: PURGE(); break;
            case Events: SCHED_EVENTS(); break;
            case Exit: return;
            default: break;
        }
    }
}

}  // namespace vandara
