// QUIT, the procedure that control passes to at every end of a session, and the end of a session
// from any depth.
#pragma once

#include <string_view>

namespace vandara {

// Returns at once; used only as the procedure that control is passed to, so the program ends.
void QUIT();

// Ends the session from any depth through QUIT, telling the session log why.
[[noreturn]] void endSession(std::string_view why);

// The same for a caller's line without carrier: "carrier lost: " and why the line went down.
[[noreturn]] void endSessionCarrierLost();

}  // namespace vandara
