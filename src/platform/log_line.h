// The session log's line: "YYYY-MM-DD HH:MM:SS node N pid P", the drop file when there is one
// (` drop file "PATH"`), ": " and the event's text, then a line feed. A line is valid UTF-8 and
// holds no control character, and what came from outside (a caller's name, a path) stands quoted
// with its quotes and backslashes escaped, so no name can pass for a field or end the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vandara::platform {

// A quoted field shows at most this many characters of its text.
inline constexpr size_t kLogFieldLength = 200;

// Where a line comes from: the node (0 until the drop file names one), the process, and the drop
// file's path (empty in a run without one).
struct LogPlace {
    int node = 0;
    long pid = 0;
    std::string dropFile;
};

// The whole line. The text's control characters become blanks, and a byte that is not part of
// UTF-8 is taken for its code page 437 glyph.
std::string logLine(std::string_view timestamp, const LogPlace& place, std::string_view text);

// A field quoted for the text of a line: "..." with \" and \\ for quotes and backslashes, \xNN for
// control characters, cut at kLogFieldLength characters. A name is code page 437, as a BBS writes
// it and the screens show it: every byte becomes its glyph. A path (or a setting) is the system's:
// UTF-8 stays as it is, any other byte becomes \xNN.
std::string quotedName(std::string_view cp437);
std::string quotedPath(std::string_view bytes);

}  // namespace vandara::platform
