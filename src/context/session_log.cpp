// The reason is kept until DONE writes it, so the line is written once, at the very end.
#include "context/session_log.h"

#include <csignal>
#include <string>

#include "context/globals.h"
#include "control/context.h"
#include "platform/event_log.h"
#include "platform/host_line.h"
#include "platform/signals.h"

namespace vandara {

namespace {
// Why the session ended, as first noted: a part of the context.
struct SessionEnd {
    static constexpr rt::ContextPart kPart = rt::ContextPart::SessionLog;
    std::string reason;
    bool fatal = false;
};

SessionEnd& sessionEnd() { return rt::part<SessionEnd>(); }

std::string signalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        default: return std::to_string(signal);
    }
}

std::string ordinaryEnd() {
    if (gibBulletinRun) return "bulletin run done";
    if (gibLocal) return "local session over";
    return "caller left";
}
}  // namespace

void noteSessionEnd(std::string_view why) {
    if (sessionEnd().reason.empty()) sessionEnd().reason = why;
}

void noteFatalError(std::string_view message) {
    platform::logEvent("fatal error: " + std::string(message));
    sessionEnd() = {.reason = "fatal error", .fatal = true};
}

std::string carrierLost(std::string_view cause) { return "carrier lost: " + std::string(cause); }

void logSessionEnd() {
    std::string why = sessionEnd().reason;
    // A signal tells more than the carrier loss or the unwinding it caused; a hang-up signal to a
    // caller session is the carrier loss, named as every line names it.
    const int signal = platform::terminationSignal();
    if (!sessionEnd().fatal && platform::terminationRequested())
        why = signal == SIGHUP && !gibBulletinRun && !gibLocal ? carrierLost(platform::kHangUpSignal)
                                                               : "signal " + signalName(signal);
    if (why.empty()) why = ordinaryEnd();
    platform::logEvent("session end: " + why);
    resetSessionEnd();
}

void resetSessionEnd() { sessionEnd() = {}; }

}  // namespace vandara
