// The printer device: trace lines appended to a file (setting VANDARA_PRINTER, default VANDARA.PRN).
#pragma once

#include <string_view>

namespace vandara::platform {

// Appends the bytes as they are; the file is opened on first use and flushed after every write.
// Returns false when the printer file cannot be written.
bool printText(std::string_view bytes);

// Closes the printer file; the next print opens it again (the setting is read again then).
void closePrinter();

}  // namespace vandara::platform
