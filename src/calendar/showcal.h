// SHOWCAL: the month view, the main screen of every session.
#pragma once

namespace vandara {

void SHOWCAL();

}  // namespace vandara
