// Bulletins: new items (1), today's (2) and tomorrow's (3) events, as ASCII and ANSI files.
#pragma once

#include <cstdint>

namespace vandara {

void MAKEBULL(uint8_t kind);

}  // namespace vandara
