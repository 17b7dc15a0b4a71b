// FATALERROR, for an error the program cannot get past, and the quicker stop at start-up.
#pragma once

#include <string_view>

namespace vandara {

// Shows the message locally and to the caller, pauses 2.5 seconds (when a caller's line is open or
// the local console draws) and ends the session through QUIT. The exit status becomes 1.
[[noreturn]] void FATALERROR(std::string_view message);

// An error at start-up that nobody at a caller's end waits to read: the message on the console,
// and the program ends at once with status 1.
[[noreturn]] void stopAtStartUp(std::string_view message);

}  // namespace vandara
