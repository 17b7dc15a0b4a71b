// The session driver: MAIN decides the kind of run from the command line; DOOR_MAIN is the one
// entry into the calendar.
#pragma once

namespace vandara {

void MAIN();
void DOOR_MAIN();

}  // namespace vandara
