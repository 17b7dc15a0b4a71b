// The ways out of the program: QUIT (the target that control passes to), FATALERROR, and the
// ends of a session with their reasons.
#pragma once

#include <string_view>

namespace vandara {

// Returns at once; used only as the procedure that control is passed to, so the program ends.
void QUIT();

// Shows the message locally and to the caller, pauses 2.5 seconds (when a caller's line is open or
// the local console draws) and ends the session through QUIT. The exit status becomes 1.
[[noreturn]] void FATALERROR(std::string_view message);

// Ends the session from any depth through QUIT, telling the session log why.
[[noreturn]] void endSession(std::string_view why);

// An error at start-up that nobody at a caller's end waits to read: the message on the console,
// and the program ends at once with status 1.
[[noreturn]] void stopAtStartUp(std::string_view message);

}  // namespace vandara
