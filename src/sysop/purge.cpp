// PURGE: deletes every item whose "Remove After" date has come, with its text, then verifies.
#include "sysop/purge.h"

#include <string>

#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "items/item_text.h"
#include "sysop/confirmation.h"
#include "sysop/form_colors.h"
#include "sysop/keyboard_flush.h"
#include "sysop/verify_calendar.h"
#include "sysop/write_batch.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara {

using namespace sysop;

namespace {

// Deletes the items along ITM:RemoveAfterKey up to the date, showing the count on the message
// line. An item another station holds is being edited there: it stays for the next purge. Any
// other failure ends the purge with its error on the message line.
void deleteUpTo(int32_t purgeDate, rt::Form& form, int message) {
    int32_t deleted = 0;
    std::string failure;
    WriteBatch batch{&files::ITEMS, &files::MEMO};
    ITM.ilRemoveAfter = 0;
    files::ITEMS.setToStart(ITM_RemoveAfterKey).ignore();  // a failure is the first read's too
    for (rt::Outcome read = files::ITEMS.next();; read = files::ITEMS.next()) {
        if (!read) {
            if (read.code() != rt::err::kRecordNotAvailable) failure = "items - " + rt::errorText();
            break;
        }
        if (ITM.ilRemoveAfter > purgeDate) break;
        // The item goes first: its text is deleted only once the item is gone, so an item that
        // cannot be deleted keeps its text.
        const rt::Outcome removed = files::ITEMS.remove();
        if (removed.code() == rt::err::kRecordHeld) continue;
        if (!removed) {
            failure = "items - " + rt::errorText();
            break;
        }
        GETMEMO(ITM.ilID, "D");
        ++deleted;
        form.set(message, "Deleted " + rt::number(deleted) + " records");
        if (!batch.pace()) break;
    }
    if (!batch.finish() && failure.empty()) failure = batch.failure();
    if (!failure.empty()) form.set(message, failure);
}

}  // namespace

void PURGE() {
    int32_t purgeDate = rt::TODAY();
    rt::Form form({.row = 11,
                   .col = 14,
                   .rows = 8,
                   .cols = 55,
                   .color = kEntryFormColor,
                   .frame = rt::Frame::doubleLine(),
                   .fieldColor = kEntryFieldColor,
                   .selectedColor = kSelectedFieldColor,
                   .alertKeys = {rt::key::Esc}});
    form.text(1, 22, "Purge Old Data")
        .text(2, 4, "Delete all calendar items with a \"Remove After\"")
        .text(3, 6, "date on or before:")
        .text(3, 37, "(mm/dd/yy)")
        .text(4, 9, "(Calendar will be verified after purge)");
    form.dateField(3, 25, purgeDate);
    const int confirmation = form.display(5, 10, 38);
    form.set(confirmation, "Press Enter to continue, Esc to cancel");
    form.setFieldColor(confirmation, kEntryFieldColor);
    const int atConfirmation = form.hidden();
    const int deletedLine = form.display(6, 9, 40, rt::Align::Center);
    const int doneLine = form.display(7, 9, 40, rt::Align::Center);
    form.open();

    for (;;) {
        const rt::Accepted got = form.accept();
        if (got.key == rt::key::Esc || got.key == rt::key::FormLeave) return;
        if (got.field != atConfirmation && got.key != rt::key::CtrlEnter) continue;
        if (!form.take()) continue;
        if (waitForConfirmation(form, confirmation, kEntryFieldColor, {rt::key::Esc}) == rt::key::Esc) return;
        break;
    }

    deleteUpTo(purgeDate, form, deletedLine);
    VERIFYCAL();
    form.set(doneLine, "Done! Press any key.");
    flushKeyboardBuffer();
    rt::waitKey();
}

}  // namespace vandara
