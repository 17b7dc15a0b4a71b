// Trace lines end LF CR, the printer's own line end.
#include "session/trace.h"

#include <string>

#include "platform/printer.h"
#include "session/globals.h"

namespace vandara {

void traceLine(std::string_view text) {
    if (!gibDebug) return;
    std::string line(text);
    line += "\n\r";
    platform::printText(line);
}

}  // namespace vandara
