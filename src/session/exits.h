// The ways out of the program: QUIT (the target that control passes to), FATALERROR.
#pragma once

#include <string_view>

namespace vandara {

// Returns at once; used only as the procedure that control is passed to, so the program ends.
void QUIT();

// Shows the message locally and to the caller, pauses 2.5 seconds and ends the session through
// QUIT. The exit status of the program becomes 1.
[[noreturn]] void FATALERROR(std::string_view message);

}  // namespace vandara
