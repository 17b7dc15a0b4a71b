// Trace lines to the printer, written only with the /DEBUG switch.
#pragma once

#include <string_view>

namespace vandara {

// With gibDebug: the text followed by LF CR to the printer.
void traceLine(std::string_view text);

}  // namespace vandara
