// SCHED_EVENTS: the full-screen form of a recurring event.
#include "sysop/recurring_events_form.h"

#include "sysop/recurring_events.h"

#include <string>
#include <string_view>

#include "data/records.h"
#include "forms/beep.h"
#include "forms/direct_output.h"
#include "forms/form.h"
#include "forms/form_binding.h"
#include "sysop/confirmation.h"
#include "sysop/form_colors.h"
#include "values/dates.h"

namespace vandara {

using namespace sysop;

// Draws the form, binds its fields to the event globals and the work text, then loops on
// form.accept() until a key leaves or the event is scheduled. Reaching the hidden last field hands
// over to waitForConfirmation, and the key it gives back decides the rest of that pass. Esc and
// the leave key return at once, while Ctrl-Enter returns only after form.take() succeeds.
// ADDEVENTS runs only from the confirmation, after a successful take() and with a starting date
// present.
void SCHED_EVENTS() {
    // A starting date of 0 also replaces the ending date, so both show today whatever gilEndDate
    // held before.
    if (gilStartDate == 0) gilStartDate = gilEndDate = rt::TODAY();
    rt::Form form({.color = kEntryFormColor,
                   .frame = rt::Frame::doubleLine(),
                   .fieldColor = kEntryFieldColor,
                   .selectedColor = kSelectedFieldColor,
                   .alertKeys = {rt::key::Esc}});
    form.text(2, 29, "Schedule Recurring Events")
        .text(4, 6, "Event Type   :")
        .text(4, 46, "Time  :")
        .text(4, 60, "(24 hour format)")
        .text(5, 6, "Starting Date:")
        .text(5, 29, "(mm/dd/yy)")
        .text(5, 46, "Ending:")
        .text(5, 62, "(mm/dd/yy)")
        .text(6, 6, "Summary")
        .text(6, 19, ":")
        .box(8, 4, 23, 76, rt::Frame::singleLine())
        .text(8, 6, "Text")
        .text(23, 23, "Press Ctrl-Enter to save description");
    // Anything but "Daily" schedules weekly, so an event type never chosen shows as Weekly.
    form.menu(
        {{4, 30, "Daily", 'D'}, {4, 36, "Weekly", 'W'}},
        rt::TextAccess{[] { return gs6Frequency.blank() ? std::string("Weekly") : std::string(gs6Frequency.view()); },
                       [](std::string_view text) { gs6Frequency = text; }});
    form.timeField(4, 53, gilEventTime);
    const int startField = form.dateField(5, 20, gilStartDate);
    form.dateField(5, 53, gilEndDate);
    form.textField(6, 20, 56, gs70Desc);
    form.textArea(9, 6, 14, 70, 80, XX.s70Line);
    const int confirmation = form.display(24, 25, 32);
    form.set(confirmation, " Press Enter to Schedule Events ");
    form.setFieldColor(confirmation, kEntryFieldColor);
    const int atConfirmation = form.hidden();
    const int message = form.display(7, 21, 40, rt::Align::Center);
    form.open();
    rt::hideCursor();

    for (;;) {
        const rt::Accepted got = form.accept();
        int key = got.key;
        // Only key 0 is swapped for the confirmation's key; a real key pressed on the hidden field
        // goes straight to the tests below.
        if (got.field == atConfirmation && key == 0)
            key = waitForConfirmation(form, confirmation, kEntryFieldColor,
                                      {rt::key::Esc, rt::key::FormLeave, rt::key::CtrlEnter});
        if (key == rt::key::Esc || key == rt::key::FormLeave) return;
        if (key == rt::key::CtrlEnter) {
            // Takes the entries and closes without scheduling; a refused take() keeps the form
            // open.
            if (form.take()) return;
            continue;
        }
        // take() has to come before the date test and ADDEVENTS, since both work from the globals.
        if (got.field != atConfirmation || !form.take()) continue;
        // A blank starting date would schedule from day 0 on: thousands of items with no real date.
        if (gilStartDate == 0) {
            rt::beep();
            form.set(message, "A Starting Date is required");
            form.select(startField);
            continue;
        }
        ADDEVENTS();
        return;
    }
}

}  // namespace vandara
