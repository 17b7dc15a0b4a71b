// The session log: one line per event (a session's start and end, key rebuilds, bulletin runs),
// appended to a file shared by every node. Each line goes out in one write, so the lines of
// several nodes never interleave.
#pragma once

#include <string_view>

namespace vandara::platform {

// Appends "YYYY-MM-DD HH:MM:SS node N pid P: text" and a line feed. The setting VANDARA_LOG names
// the file (default VANDARA.LOG in the working directory) or "stderr"; "none" turns the log off.
// A log that cannot be written is passed over: the log never stops a session. A link of another
// user at its name is not followed (output_file.h), and is told when the run ends.
void logEvent(std::string_view text);

// The node number put in each line from now on (0 until the drop file names one).
void setLogNode(int node);

}  // namespace vandara::platform
