// UPDCALFILE: read, adjust and rewrite the date's count record, without a hold (verify repairs
// the drift two nodes can cause).
#include "calendar/updcf.h"

#include <string>

#include "data/files.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "session/trace.h"

namespace vandara {

bool isEveningItem(int32_t eventTime) { return eventTime > 6480000; }

void UPDCALFILE(std::string_view op) {
    traceLine("updcalfile receives " + std::string(op));
    const char code = op.empty() ? ' ' : static_cast<char>(op[0] & ~0x20);
    if (code != 'A' && code != 'D') return;
    const int16_t step = code == 'A' ? 1 : -1;

    CAL.ilDate = ITM.ilEventDate;
    files::CAL.get(CAL_DateKey);
    if (rt::errorCode() != 0) {
        if (code == 'D') return;
        clear(CAL);
        CAL.ilDate = ITM.ilEventDate;
        files::CAL.add();
    }
    if (isEveningItem(ITM.ilEventTime))
        CAL.isEveningCount += step;
    else
        CAL.isDayCount += step;
    files::CAL.rewrite();
}

}  // namespace vandara
