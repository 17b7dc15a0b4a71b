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
    files::CONTROL.release().ignore();  // the message names what went wrong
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
        rt::Outcome read = files::CONTROL.hold();
        if (read) read = files::CONTROL.get(1);
        if (read.code() == rt::err::kFileLocked) return 0;
        // Without the record there is no counter to advance: going on would hand out a wrong number.
        if (!read) FATALERROR("NEXTID - " + rt::errorText());
        // More would wrap to a negative identifier, which sorts before every item there is.
        if (CTL.ilNextItemID > std::numeric_limits<int32_t>::max() - count)
            stopHolding("NEXTID - NO ITEM IDENTIFIERS LEFT");
        const int32_t first = CTL.ilNextItemID + 1;
        CTL.ilNextItemID += count;
        const rt::Outcome written = files::CONTROL.rewrite();
        // This node stalled past the hold time and another took the counter over: it may have
        // handed out these very numbers, so the counter is read again under a new hold.
        if (written.code() == rt::err::kRecordHeld) continue;
        if (written.code() == rt::err::kFileLocked) {
            files::CONTROL.release().ignore();  // the lock is what went wrong
            rt::setError(rt::err::kFileLocked);
            return 0;
        }
        if (!written) stopHolding("NEXTID - " + rt::errorText());
        files::CONTROL.release().ignore();  // the identifiers are taken; a hold left ends at the hold time
        return first;
    }
}

}  // namespace vandara
