// The session log: one line per event (a session's start and end, key rebuilds, bulletin runs),
// appended to a file shared by every node. Each line goes out in one write, so the lines of
// several nodes never interleave.
#pragma once

#include <string>
#include <string_view>

namespace vandara::platform {

// The log's file in the data directory unless the setting VANDARA_LOG names another.
inline constexpr std::string_view kLogFileName = "VANDARA.LOG";

// Appends the line of the event (platform/log_line.h: the time, node, process and drop file, then
// the text). The setting VANDARA_LOG names the file (default VANDARA.LOG in the working directory)
// or "stderr"; "none" turns the log off. A log that is missing is made with the directory's group
// rules (platform/file_group.h). A link of another user at its name is not followed
// (output_file.h), and is told when the run ends. A log that cannot be written otherwise never
// stops a session: the first line that fails is told on standard error (console_output.h), the
// rest are passed over.
void logEvent(std::string_view text);

// Why the last line could not be written, naming the file or its directory; empty while the log
// takes its lines.
const std::string& logProblem();

// The node number and the drop file's path put in each line from now on (0 and none until a
// caller session's drop file is found and read).
void setLogNode(int node);
void setLogDropFile(std::string_view path);

}  // namespace vandara::platform
