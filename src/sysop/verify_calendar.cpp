// VERIFYCAL: rebuilds the per-date counts of CAL.DAT from every item of ITEMS.DAT.
#include <string>

#include "calendar/updcf.h"
#include "data/files.h"
#include "data/records.h"
#include "runtime/direct_output.h"
#include "runtime/errors.h"
#include "runtime/form.h"
#include "runtime/keyboard.h"
#include "sysop/form_colors.h"
#include "sysop/sysop_menu.h"

namespace vandara {

using namespace sysop;

void VERIFYCAL() {
    int32_t count = 0;
    rt::Form box({.row = 10, .col = 26, .rows = 5, .cols = 31, .color = kMessageColor, .frame = rt::Frame::doubleLine()});
    box.text(1, 8, "Verifying Calendar").text(3, 5, "Processing record");
    const int counter = box.display(3, 23, 8, count);
    const int message = box.display(4, 2, 29, rt::Align::Center);
    box.open();
    rt::hideCursor();

    // A count that cannot be written must not end in "Done!": the old counts would stand as if
    // rebuilt.
    std::string failure;
    files::CAL.empty();
    if (rt::errorCode() != 0) failure = "CAL - " + rt::errorText();
    if (failure.empty()) {
        files::ITEMS.setToStart();
        for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next()) {
            ++count;
            box.show(counter);
            UPDCALFILE("A");
            if (rt::errorCode() != 0) {
                failure = "CAL - " + rt::errorText();
                break;
            }
        }
        if (failure.empty() && rt::errorCode() != rt::err::kRecordNotAvailable)
            failure = "items - " + rt::errorText();
    }
    box.set(message, failure.empty() ? "Done! Press a key" : failure);
    rt::waitKey();
}

}  // namespace vandara
