// UPDCALFILE: read, adjust and rewrite the date's count record inside one write transaction, so
// that nodes adjusting one date at once take turns.
#include "items/day_counts.h"

#include <string>

#include "context/fatal_error.h"
#include "context/trace.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "platform/ascii_case.h"

namespace vandara {

bool isEveningItem(int32_t eventTime) { return eventTime > 6480000; }

// A date without a record gets one with its count at once: one write, so that a batch whose
// answers come at its end needs no record number before it ends. A failed read stops here.
bool adjustCount(int32_t date, int32_t eventTime, int16_t step) {
    CAL.ilDate = date;
    const rt::Outcome read = files::CAL.get(CAL_DateKey);
    const bool found = read.ok();
    if (!found) {
        if (read.code() != rt::err::kRecordNotFound) return false;
        if (step < 0) {
            rt::clearError();
            return true;
        }
        clear(CAL);
        CAL.ilDate = date;
    }
    if (isEveningItem(eventTime))
        CAL.isEveningCount += step;
    else
        CAL.isDayCount += step;
    return (found ? files::CAL.rewrite() : files::CAL.add()).ok();
}

void UPDCALFILE(std::string_view op) {
    traceLine("updcalfile receives " + std::string(op));
    const char code = op.empty() ? ' ' : platform::ascii::upper(op[0]);
    if (code != 'A' && code != 'D') return;

    // Done again when the database connection was lost under it.
    do {
        if (files::CAL.beginBatch(rt::RecordFile::Answers::AtTheEnd) &&
            adjustCount(ITM.ilEventDate, ITM.ilEventTime, code == 'A' ? 1 : -1) && files::CAL.endBatch())
            return;
        const rt::Status failure{rt::errorCode(), rt::errorText()};
        files::CAL.cancelBatch();
        rt::setError(failure.code, failure.text);
    } while (rt::errorCode() == rt::err::kTransactionLost || rt::errorCode() == rt::err::kTransactionTimedOut);
    FATALERROR("UPDCALFILE - " + rt::errorText());
}

}  // namespace vandara
