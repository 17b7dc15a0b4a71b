// NEXTID: read, advance and write back CTL.ilNextItemID under a hold on record 1.
#include "data/item_ids.h"

#include <limits>
#include <string>

#include "context/fatal_error.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"

namespace vandara {

namespace {
[[noreturn]] void stopHolding(const std::string& message) {
    files::CONTROL.release();
    FATALERROR(message);
}
}  // namespace

int32_t NEXTID(std::string_view kind) {
    // Checked before the hold is taken, so a bad call does not keep other nodes waiting.
    if (kind != "I" && kind != "i") FATALERROR("NEXTID - invalid parameter");
    return takeItemIds(1);
}

int32_t takeItemIds(int32_t count) {
    for (;;) {
        files::CONTROL.hold();
        files::CONTROL.get(1);
        if (rt::errorCode() == rt::err::kFileLocked) return 0;
        // Without the record there is no counter to advance: going on would hand out a wrong number.
        if (rt::errorCode() != rt::err::kNone) FATALERROR("NEXTID - " + rt::errorText());
        // More would wrap to a negative identifier, which sorts before every item there is.
        if (CTL.ilNextItemID > std::numeric_limits<int32_t>::max() - count)
            stopHolding("NEXTID - NO ITEM IDENTIFIERS LEFT");
        const int32_t first = CTL.ilNextItemID + 1;
        CTL.ilNextItemID += count;
        files::CONTROL.rewrite();
        // This node stalled past the hold time and another took the counter over: it may have
        // handed out these very numbers, so the counter is read again under a new hold.
        if (rt::errorCode() == rt::err::kRecordHeld) continue;
        if (rt::errorCode() == rt::err::kFileLocked) {
            files::CONTROL.release();
            rt::setError(rt::err::kFileLocked);
            return 0;
        }
        if (rt::errorCode() != rt::err::kNone) stopHolding("NEXTID - " + rt::errorText());
        files::CONTROL.release();
        return first;
    }
}

}  // namespace vandara
