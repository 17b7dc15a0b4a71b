// NEXTID: item identifiers from the counter in the control record, taken under a record hold so
// that two nodes never receive the same one.
#pragma once

#include <cstdint>
#include <string_view>

namespace vandara {

// kind "I" or "i": the next item identifier. Any other kind ends the session through FATALERROR.
// 0, with the error FILE LOCKED BY ANOTHER STATION, when the user stopped waiting for the control
// record another station kept (nothing is handed out).
int32_t NEXTID(std::string_view kind);

// `count` (1 or more) item identifiers in one step, for a writer of many items: the first; the
// others follow it. Ends the session as NEXTID does.
int32_t takeItemIds(int32_t count);

}  // namespace vandara
