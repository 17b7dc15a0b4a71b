// The arguments are kept as they came, so a path with blanks stays one argument.
#include "platform/command_tail.h"

namespace vandara::platform {

namespace {
std::vector<std::string>& arguments() {
    static std::vector<std::string> kept;
    return kept;
}
}  // namespace

void setCommandArguments(std::vector<std::string> given) { arguments() = std::move(given); }
const std::vector<std::string>& commandArguments() { return arguments(); }

std::vector<std::string> argumentsOf(int argc, const char* const* argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
}

}  // namespace vandara::platform
