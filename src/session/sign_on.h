// SIGNON: the caller's terminal check, the user record, and the way into the calendar.
#pragma once

namespace vandara {

void SIGNON();

}  // namespace vandara
