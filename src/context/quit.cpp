// QUIT: the procedure that ends the program once every other one has been abandoned, and the
// ends of a session that pass control to it.
#include "context/quit.h"

#include "context/globals.h"
#include "context/session_log.h"
#include "control/control.h"
#include "platform/pc_hardware.h"

namespace vandara {

void QUIT() {}

void endSession(std::string_view why) {
    noteSessionEnd(why);
    rt::passControl(QUIT);
}

void endSessionCarrierLost() { endSession(carrierLost(platform::comLineHangUp(gisComPort))); }

}  // namespace vandara
