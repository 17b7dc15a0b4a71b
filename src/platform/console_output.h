// Console standard output: DOS-style teletype output onto the text screen at its cursor, also
// written to the process's standard output (or to standard error when standard output is the
// caller's line).
#pragma once

#include <string>
#include <string_view>

namespace vandara::platform {

// Writes bytes as DOS standard output does: onto the text screen at the cursor (CR, LF, BS and BEL
// act; the screen scrolls at the bottom) and to the console target.
void writeConsole(std::string_view bytes);

// Standard output is the caller's line: console output then goes to standard error, and nowhere
// when standard error is the caller's line too.
void setStdoutIsCallerLine(bool isCallerLine);

// While the local console draws on the terminal, console bytes are kept; releasing writes them out
// (the local console does so after restoring the terminal, so the lines stay readable).
void holdConsoleOutput(bool hold);

// A line for the sysop on standard error, never on the text screen: kept while the local console
// draws, as console output is, and dropped when standard error leads to a caller on standard
// output (whom it is not for).
void writeSysopNote(std::string_view line);

}  // namespace vandara::platform
