// The session log: one line per event (a session's start and end, key rebuilds, bulletin runs),
// appended to a file shared by every node. Each line goes out in one write, so the lines of
// several nodes never interleave.
#pragma once

#include <string_view>

namespace vandara::platform {

// Appends the line of the event (platform/log_line.h: the time, node, process and drop file, then
// the text). The setting VANDARA_LOG names the file (default VANDARA.LOG in the working directory)
// or "stderr"; "none" turns the log off. A log that cannot be written is passed over: the log
// never stops a session.
void logEvent(std::string_view text);

// The node number and the drop file's path put in each line from now on (0 and none until a
// caller session's drop file is found and read).
void setLogNode(int node);
void setLogDropFile(std::string_view path);

}  // namespace vandara::platform
