// Reading the counts for comparison; the record buffers are saved and put back around it.
#include "support/calendar_counts.h"

#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"

namespace vandara::test {

DateCounts storedCounts() {
    const CalRecord saved = CAL;
    DateCounts counts;
    files::CAL.setToStart();
    for (files::CAL.next(); rt::errorCode() == 0; files::CAL.next())
        if (CAL.isDayCount != 0 || CAL.isEveningCount != 0)
            counts[CAL.ilDate] = {CAL.isDayCount, CAL.isEveningCount};
    CAL = saved;
    return counts;
}

DateCounts recountedCounts() {
    const ItemRecord saved = ITM;
    DateCounts counts;
    files::ITEMS.setToStart();
    for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next()) {
        auto& entry = counts[ITM.ilEventDate];
        (ITM.ilEventTime > 6480000 ? entry.second : entry.first) += 1;
    }
    ITM = saved;
    return counts;
}

}  // namespace vandara::test
