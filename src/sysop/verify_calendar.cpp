// VERIFYCAL: rebuilds the per-date counts of CAL.DAT from every item of ITEMS.DAT.
#include "sysop/verify_calendar.h"

#include <map>
#include <string>
#include <utility>

#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/direct_output.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "items/day_counts.h"
#include "platform/clock.h"
#include "sysop/form_colors.h"
#include "sysop/write_batch.h"

namespace vandara {

using namespace sysop;

namespace {

using DateCounts = std::map<int32_t, std::pair<int16_t, int16_t>>;  // day and evening items

// The running count is drawn as often as the console shows the screen, not for every item.
constexpr int64_t kCounterPaceMs = 50;

// Writes one record per date. Counting each item in on its own would cost a durable write per
// item; the counts come out the same. A record that another node has made for a date since the
// file was emptied keeps its count, as counting in would. False, with what failed, on a failure.
bool writeCounts(const DateCounts& counts, std::string& failure) {
    WriteBatch batch{&files::CAL};
    for (const auto& [date, dayEvening] : counts) {
        CAL.ilDate = date;
        const bool found = files::CAL.get(CAL_DateKey).ok();
        if (!found) {
            clear(CAL);
            CAL.ilDate = date;
        }
        CAL.isDayCount += dayEvening.first;
        CAL.isEveningCount += dayEvening.second;
        if (!(found ? files::CAL.rewrite() : files::CAL.add())) {
            failure = "CAL - " + rt::errorText();
            return false;
        }
        if (!batch.pace()) break;
    }
    if (batch.finish()) return true;
    failure = batch.failure();
    return false;
}

}  // namespace

void VERIFYCAL() {
    int32_t count = 0;
    rt::Form box(
        {.row = 10, .col = 26, .rows = 5, .cols = 31, .color = kMessageColor, .frame = rt::Frame::doubleLine()});
    box.text(1, 8, "Verifying Calendar").text(3, 5, "Processing record");
    const int counter = box.display(3, 23, 8, count);
    const int message = box.display(4, 2, 29, rt::Align::Center);
    box.open();
    rt::hideCursor();

    // Counts that cannot be written must not end in "Done!": the old ones would stand as if rebuilt.
    std::string failure;
    if (!files::CAL.empty()) failure = "CAL - " + rt::errorText();
    if (failure.empty()) {
        DateCounts counts;
        int64_t shownAt = platform::coarseMilliseconds();
        // A count needs the date and the time of each item, and ITM:DateTimeKey holds both: its
        // values alone are read, not the items.
        std::pair<int16_t, int16_t>* entry = nullptr;  // the date's, while its items come one after another
        int32_t entryDate = 0;
        const rt::Outcome scanned = files::ITEMS.scanKey(ITM_DateTimeKey, [&] {
            ++count;
            // The clock is looked at every so many items, the count drawn every so often.
            if (count % 256 == 0 && platform::coarseMilliseconds() - shownAt >= kCounterPaceMs) {
                box.show(counter);
                shownAt = platform::coarseMilliseconds();
            }
            if (!entry || entryDate != ITM.ilEventDate) {
                entry = &counts[ITM.ilEventDate];
                entryDate = ITM.ilEventDate;
            }
            ++(isEveningItem(ITM.ilEventTime) ? entry->second : entry->first);
        });
        if (!scanned) failure = "items - " + rt::errorText();
        box.show(counter);
        if (failure.empty()) writeCounts(counts, failure);
    }
    box.set(message, failure.empty() ? "Done! Press a key" : failure);
    rt::waitKey();
}

}  // namespace vandara
