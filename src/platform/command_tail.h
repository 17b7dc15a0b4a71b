// The program's command tail: the text after the program name, as the program was started.
#pragma once

#include <string>

namespace vandara::platform {

void setCommandTail(std::string tail);
const std::string& commandTail();

// The arguments joined by single blanks.
std::string joinArguments(int argc, const char* const* argv);

}  // namespace vandara::platform
