// Trace lines end LF CR, the printer's own line end.
#include "context/trace.h"

#include <string>

#include "context/globals.h"
#include "platform/printer.h"

namespace vandara {

void traceLine(std::string_view text) {
    if (!gibDebug) return;
    std::string line(text);
    line += "\n\r";
    platform::printText(line);
}

}  // namespace vandara
