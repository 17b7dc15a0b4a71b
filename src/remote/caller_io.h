// Caller character I/O: lines and characters to the caller, one received character, and the
// pending caller input that the idle loop turns into keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace vandara {

// The text without trailing blanks (or its first `length` characters, blank-padded, when length is
// not 0), then LF CR; only up to the first LF CR of it goes out. No text sends an empty line.
void SENDTEXT(std::string_view text = {}, uint8_t length = 0);

// One character.
void SENDCHAR(uint8_t code);

// The next received byte, or 0 at once when none waits.
int32_t RECVCHAR();

// Moves the bytes waiting at the port into the pending input (gs100InBuffer, gisInCount), in
// blocks of up to 10; limits type-ahead and empties everything when the input floods.
void GETNEXTBLOCK();

// The next pending character, 0 when none is pending (it refills first when one or none is left).
int32_t GETNEXTCHAR();

}  // namespace vandara
