// DOOR_MAIN: the calendar, for as long as the user stays in it.
#include "session/doormain.h"

#include "calendar/showcal.h"

namespace vandara {

void DOOR_MAIN() { SHOWCAL(); }

}  // namespace vandara
