// DOOR_MAIN: the calendar, for as long as the user stays in it.
#include "session/calendar_entry.h"

#include "calendar/month_view.h"

namespace vandara {

void DOOR_MAIN() { SHOWCAL(); }

}  // namespace vandara
