// GETMEMO: load, create or delete an item's text record.
#include "items/item_text.h"

#include "context/fatal_error.h"
#include "control/errors.h"
#include "data/files.h"
#include "platform/ascii_case.h"

namespace vandara {

namespace {
// Reads the text record of the identifier into MMO; true when there is one.
bool readMemo(int32_t id) {
    MMO.ilID = id;
    files::MEMO.get(MMO_IDKey);
    return rt::errorCode() == 0;
}
}  // namespace

void GETMEMO(int32_t id, std::string_view op) {
    switch (op.empty() ? ' ' : platform::ascii::upper(op[0])) {
        case 'D':
            if (readMemo(id)) files::MEMO.remove();
            return;
        case 'U':
            if (readMemo(id)) return;
            // Only a text that is not there is created; a file that cannot be read says so.
            if (rt::errorCode() != rt::err::kRecordNotFound) FATALERROR("GETMEMO - " + rt::errorText());
            clear(MMO);
            MMO.ilID = id;
            files::MEMO.add();
            if (rt::errorCode() != 0 && rt::errorCode() != rt::err::kFileLocked) FATALERROR("GETMEMO - " + rt::errorText());
            return;
        case 'V':
            if (!readMemo(id)) {
                clear(MMO);
                MMO.ilID = id;
            }
            return;
        default:
            FATALERROR("GETMEMO - invalid parameter passed");
    }
}

}  // namespace vandara
