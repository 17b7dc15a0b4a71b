// The session log's story of a run: one line when it starts, one when it ends and why. The lines
// go to the shared log (platform/event_log.h), each written whole.
#pragma once

#include <string>
#include <string_view>

namespace vandara {

// Why the run is ending, for the log line DONE writes: the first reason told counts, except that
// a fatal error counts over any other. A fatal error's message is logged at once, for a run that
// ends before DONE is named.
void noteSessionEnd(std::string_view why);
void noteFatalError(std::string_view message);

// "session end: " and the reason: the one noted, else the signal that ended the run, else the
// ordinary end of this kind of run. A hang-up signal in a caller session is a carrier loss.
void logSessionEnd();

// The end reason of a caller whose line went down: "carrier lost: " and the cause.
std::string carrierLost(std::string_view cause);

// Forgets the noted reason (a new program run in the same process; DONE's line does so too).
void resetSessionEnd();

}  // namespace vandara
