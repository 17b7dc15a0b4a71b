// SHOWCAL: the month view, the main screen of every session. Returns when the user confirms
// leaving it.
#pragma once

namespace vandara {

void SHOWCAL();

}  // namespace vandara
