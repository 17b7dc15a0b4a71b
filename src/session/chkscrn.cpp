// CHECKSCREEN: in a local session, the memory display on row 25.
#include <cstdio>

#include "platform/free_memory.h"
#include "runtime/direct_output.h"
#include "runtime/strings.h"
#include "session/checkscreen.h"
#include "session/globals.h"

namespace vandara {

std::string memoryDisplay() {
    const int64_t bytes = platform::freeMemoryBytes();
    char text[40];
    std::snprintf(text, sizeof text, "Mem %lld.%03lldk", static_cast<long long>(bytes / 1000),
                  static_cast<long long>(bytes % 1000));
    return text;
}

namespace {
// Wide enough that a shorter number leaves nothing of a longer one behind.
void showMemory() { rt::showText(25, 1, rt::pad(memoryDisplay(), 20)); }
}  // namespace

void CHECKSCREEN() {
    if (gibLocal) {
        showMemory();
        return;
    }
}

}  // namespace vandara
