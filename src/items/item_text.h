// GETMEMO: the one way to an item's text in MEMO.DAT.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/records.h"

namespace vandara {

// op "U": load the text for updating, creating an empty text record when the item has none;
// "V": load for viewing (no record gives an empty text, nothing is written); "D": delete the
// text record if there is one. Either case. Any other op, or none, ends through FATALERROR; so
// does a text that cannot be made, but for a user who stopped waiting for MEMO.DAT while another
// station kept it: "U" then returns with FILE LOCKED BY ANOTHER STATION and nothing made.
void GETMEMO(int32_t id, std::string_view op);

}  // namespace vandara
