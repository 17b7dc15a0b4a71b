// The program's command line: the arguments after the program name, as the program was started.
#pragma once

#include <string>
#include <vector>

namespace vandara::platform {

void setCommandArguments(std::vector<std::string> arguments);
const std::vector<std::string>& commandArguments();

// The arguments of main(), without the program's name.
std::vector<std::string> argumentsOf(int argc, const char* const* argv);

}  // namespace vandara::platform
