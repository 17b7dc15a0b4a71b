// UPDCALFILE: read, adjust and rewrite the date's count record inside one write transaction, so
// that nodes adjusting one date at once take turns.
#include "calendar/updcf.h"

#include <string>

#include "data/files.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "session/fatal.h"
#include "session/trace.h"

namespace vandara {

bool isEveningItem(int32_t eventTime) { return eventTime > 6480000; }

// After a failed add the file's current record is still the last one read: rewriting it would
// give another date's record this date's counts, so every failure stops here.
bool adjustCount(int32_t date, int32_t eventTime, int16_t step) {
    CAL.ilDate = date;
    files::CAL.get(CAL_DateKey);
    if (rt::errorCode() == rt::err::kRecordNotFound) {
        if (step < 0) {
            rt::clearError();
            return true;
        }
        clear(CAL);
        CAL.ilDate = date;
        files::CAL.add();
    }
    if (rt::errorCode() != 0) return false;
    if (isEveningItem(eventTime))
        CAL.isEveningCount += step;
    else
        CAL.isDayCount += step;
    files::CAL.rewrite();
    return rt::errorCode() == 0;
}

void UPDCALFILE(std::string_view op) {
    traceLine("updcalfile receives " + std::string(op));
    const char code = op.empty() ? ' ' : static_cast<char>(op[0] & ~0x20);
    if (code != 'A' && code != 'D') return;

    files::CAL.beginBatch();
    if (rt::errorCode() == 0 && adjustCount(ITM.ilEventDate, ITM.ilEventTime, code == 'A' ? 1 : -1))
        files::CAL.endBatch();
    if (rt::errorCode() != 0) {
        const std::string message = "UPDCALFILE - " + rt::errorText();
        files::CAL.cancelBatch();
        FATALERROR(message);
    }
}

}  // namespace vandara
