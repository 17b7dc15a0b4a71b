// UPDCALFILE: read, adjust and rewrite the date's count record, without a hold (verify repairs
// the drift two nodes can cause).
#include "calendar/updcf.h"

#include <string>

#include "data/files.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "session/exits.h"
#include "session/trace.h"

namespace vandara {

namespace {
// A count that cannot be read or written must not go unnoticed: after a failed add the file's
// current record is still the last one read, and rewriting it would give another date's record
// this date's counts.
void stopUnlessDone() {
    if (rt::errorCode() != 0) FATALERROR("UPDCALFILE - " + rt::errorText());
}
}  // namespace

bool isEveningItem(int32_t eventTime) { return eventTime > 6480000; }

void UPDCALFILE(std::string_view op) {
    traceLine("updcalfile receives " + std::string(op));
    const char code = op.empty() ? ' ' : static_cast<char>(op[0] & ~0x20);
    if (code != 'A' && code != 'D') return;
    const int16_t step = code == 'A' ? 1 : -1;

    CAL.ilDate = ITM.ilEventDate;
    files::CAL.get(CAL_DateKey);
    if (rt::errorCode() == rt::err::kRecordNotFound) {
        if (code == 'D') return;
        clear(CAL);
        CAL.ilDate = ITM.ilEventDate;
        files::CAL.add();
    }
    stopUnlessDone();
    if (isEveningItem(ITM.ilEventTime))
        CAL.isEveningCount += step;
    else
        CAL.isDayCount += step;
    files::CAL.rewrite();
    stopUnlessDone();
}

}  // namespace vandara
