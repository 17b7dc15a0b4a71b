// One reset for the session state that outlives a run in the same process.
#include "context/globals.h"

#include "context/session_log.h"
#include "platform/event_log.h"
#include "remote/screen_mirror.h"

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
