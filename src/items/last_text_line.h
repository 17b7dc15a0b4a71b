// LASTMEMOLINE: how many lines of an item's text are in use.
#pragma once

#include <cstdint>

#include "data/records.h"

namespace vandara {

// The number of the last line that is not all blanks, 0 when every line is blank.
int16_t LASTMEMOLINE(const TextLines& lines);

}  // namespace vandara
