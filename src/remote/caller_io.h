// Caller character I/O: SENDTEXT and SENDCHAR, lines and characters to the caller, and RECVCHAR,
// one received character.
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

}  // namespace vandara
