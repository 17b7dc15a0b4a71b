// ADDEVENTS: one item per occurrence, each with its own identifier and its own copy of the text.
#include "sysop/recurring_events.h"

#include <string>

#include "context/fatal_error.h"
#include "context/globals.h"
#include "context/yes_or_no.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "items/day_counts.h"
#include "items/item_text.h"
#include "items/item_transaction.h"
#include "sysop/form_colors.h"
#include "sysop/recurring_events_form.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara {

using namespace sysop;

namespace {
bool writeOccurrence(ItemTransaction& transaction) {
    if (transaction.ok() && transaction.check(files::ITEMS, files::ITEMS.add())) {
        GETMEMO(ITM.ilID, "u");
        MMO.s70Line = XX.s70Line;
        transaction.check(files::MEMO, files::MEMO.rewrite());
    }
    if (transaction.ok()) adjustCount(ITM.ilEventDate, ITM.ilEventTime, 1);
    return transaction.ok() && transaction.check(files::CAL) && transaction.commit();
}

// The occurrence in ITM, its text and its count in one transaction (done again when the database
// connection was lost under it). False, with nothing added, when the sysop stopped waiting for a
// file another station kept; the file is named.
bool addOccurrence(std::string& lockedFile) {
    for (;;) {
        ItemTransaction transaction(ItemTransaction::Kind::Save);
        if (writeOccurrence(transaction)) return true;
        transaction.cancel();
        const int code = transaction.failureCode();
        if (code == rt::err::kTransactionLost || code == rt::err::kTransactionTimedOut) continue;
        if (code == rt::err::kFileLocked && !transaction.itemStored()) {
            lockedFile = transaction.failedFile();
            return false;
        }
        FATALERROR("ADDEVENT - " + transaction.failureText());
    }
}
}  // namespace

void ADDEVENTS() {
    uint8_t count = 0;  // shown only: it wraps after 255 while every occurrence is still written
    rt::Form box(
        {.row = 11, .col = 18, .rows = 5, .cols = 46, .color = kMessageColor, .frame = rt::Frame::doubleLine()});
    const int message = box.display(3, 4, 40, rt::Align::Center);
    box.set(message, "Do you want to schedule this item? Y/N");
    box.open();
    if (!OKAY()) return;

    const int32_t step = gs6Frequency == "Daily" ? 1 : 7;
    clear(ITM);
    do {
        ++count;
        box.set(message, "Adding Record " + rt::number(count));
        ITM.s40UserName = gs40UserName;
        ITM.ilDateAdded = rt::TODAY();
        ITM.ilEventDate = gilStartDate;
        ITM.ilRemoveAfter = gilStartDate;
        ITM.ilEventTime = gilEventTime;
        ITM.s70Desc = gs70Desc;
        ITM.s1Announced = "Y";
        ITM.ilID = NEXTID("I");
        std::string lockedFile = files::CONTROL.fileName();
        if (ITM.ilID == 0 || !addOccurrence(lockedFile)) {
            box.set(message, lockedFile + " IN USE - Press a key");
            rt::waitKey();
            return;
        }
        gilStartDate += step;
    } while (gilStartDate <= gilEndDate);

    box.set(message, "Done! Press a key");
    rt::waitKey();
}

}  // namespace vandara
