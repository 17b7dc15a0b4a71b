// DOOR_MAIN: the calendar, for as long as the user stays in it.
#include "calendar/showcal.h"
#include "session/main.h"

namespace vandara {

void DOOR_MAIN() { SHOWCAL(); }

}  // namespace vandara
