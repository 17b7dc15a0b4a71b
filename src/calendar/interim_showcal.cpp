// Interim until the month view lands: a screen that waits for Esc.
#include "calendar/showcal.h"
#include "runtime/direct_output.h"
#include "runtime/keyboard.h"

namespace vandara {

void SHOWCAL() {
    rt::setColor(15, 1);
    rt::clearArea(1, 1, 23, 80);
    rt::showText(1, 29, "Welcome To The Vandara!");
    while (rt::waitKey() != rt::key::Esc) {
    }
    rt::setDefaultColor();
}

}  // namespace vandara
