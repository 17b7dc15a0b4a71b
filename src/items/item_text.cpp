// GETMEMO: load, create or delete an item's text record.
#include "items/item_text.h"

#include "context/fatal_error.h"
#include "control/errors.h"
#include "data/files.h"
#include "platform/ascii_case.h"

namespace vandara {

namespace {
// Reads the text record of the identifier into MMO; ok when there is one.
rt::Outcome readMemo(int32_t id) {
    MMO.ilID = id;
    return files::MEMO.get(MMO_IDKey);
}
}  // namespace

void GETMEMO(int32_t id, std::string_view op) {
    switch (op.empty() ? ' ' : platform::ascii::upper(op[0])) {
        case 'D':
            if (readMemo(id)) files::MEMO.remove().ignore();  // GETMEMO's caller reads the error it leaves
            return;
        case 'U': {
            const rt::Outcome read = readMemo(id);
            if (read) return;
            // Only a text that is not there is created; a file that cannot be read says so.
            if (read.code() != rt::err::kRecordNotFound) FATALERROR("GETMEMO - " + rt::errorText());
            clear(MMO);
            MMO.ilID = id;
            if (const rt::Outcome added = files::MEMO.add(); !added && added.code() != rt::err::kFileLocked)
                FATALERROR("GETMEMO - " + rt::errorText());
            return;
        }
        case 'V':
            if (!readMemo(id)) {
                clear(MMO);
                MMO.ilID = id;
            }
            return;
        default: FATALERROR("GETMEMO - invalid parameter passed");
    }
}

}  // namespace vandara
