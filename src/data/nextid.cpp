// NEXTID: read, advance and write back CTL.ilNextItemID under a hold on record 1.
#include "data/nextid.h"

#include <string>

#include "data/files.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "session/exits.h"

namespace vandara {

int32_t NEXTID() { FATALERROR("NEXTID - missing parameter"); }

int32_t NEXTID(std::string_view kind) {
    // Checked before the hold is taken, so a bad call does not keep other nodes waiting.
    if (kind != "I" && kind != "i") FATALERROR("NEXTID - invalid parameter");

    files::CONTROL.hold();
    files::CONTROL.get(1);
    // Without the record there is no counter to advance: going on would hand out a wrong number.
    if (rt::errorCode() != rt::err::kNone) FATALERROR("NEXTID - " + rt::errorText());
    CTL.ilNextItemID += 1;
    files::CONTROL.rewrite();
    if (rt::errorCode() != rt::err::kNone) {
        const std::string message = "NEXTID - " + rt::errorText();
        files::CONTROL.release();
        FATALERROR(message);
    }
    files::CONTROL.release();
    return CTL.ilNextItemID;
}

}  // namespace vandara
