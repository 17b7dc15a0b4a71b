// QUIT: the procedure that ends the program once every other one has been abandoned, and the
// ends of a session that pass control to it.
#include "session/quit.h"

#include "platform/pc_hardware.h"
#include "runtime/control.h"
#include "session/globals.h"
#include "session/session_log.h"

namespace vandara {

void QUIT() {}

void endSession(std::string_view why) {
    noteSessionEnd(why);
    rt::passControl(QUIT);
}

void endSessionCarrierLost() { endSession(carrierLost(platform::comLineHangUp(gisComPort))); }

}  // namespace vandara
