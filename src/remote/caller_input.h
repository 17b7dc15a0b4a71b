// GETNEXTBLOCK and GETNEXTCHAR: the pending caller input that the idle loop turns into keys.
#pragma once

#include <cstdint>

namespace vandara {

// Moves the bytes waiting at the port into the pending input (gs100InBuffer, gisInCount), in
// blocks of up to 10; leaves type-ahead in the ring and empties everything when the input floods.
void GETNEXTBLOCK();

// The next pending character, 0 when none is pending (it refills first when one or none is left).
int32_t GETNEXTCHAR();

}  // namespace vandara
