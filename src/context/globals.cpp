// One reset for the session state that outlives a run in the same process.
#include "session/globals.h"

#include "platform/event_log.h"
#include "remote/bbs_1.h"
#include "session/session_log.h"

namespace vandara {

void resetSessionState() {
    sessionGlobals = SessionGlobals{};
    callerGlobals = CallerGlobals{};
    bbs1::mirror() = bbs1::Mirror{};
    resetSessionEnd();
    platform::setLogNode(0);
    platform::setLogDropFile("");
}

}  // namespace vandara
