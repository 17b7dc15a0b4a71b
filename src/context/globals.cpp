// One reset for the session state that outlives a run in the same process.
#include "context/globals.h"

#include "control/context.h"
#include "platform/event_log.h"

namespace vandara {

void resetSessionState() {
    rt::context().reset();
    platform::setLogNode(0);
    platform::setLogDropFile("");
}

}  // namespace vandara
