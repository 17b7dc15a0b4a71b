// DOOR_MAIN: the one entry into the calendar.
#pragma once

namespace vandara {

void DOOR_MAIN();

}  // namespace vandara
