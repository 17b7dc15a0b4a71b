// The command tail is kept as one text, as the program reads it.
#include "platform/command_tail.h"

namespace vandara::platform {

namespace {
std::string& tail() {
    static std::string text;
    return text;
}
}  // namespace

void setCommandTail(std::string text) { tail() = std::move(text); }
const std::string& commandTail() { return tail(); }

std::string joinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace vandara::platform
