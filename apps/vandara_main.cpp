// vandara: the calendar door. Started by a BBS for a caller, by the sysop with /LOCAL, or by a batch
// job with /TODAYBULL, /TOMORROWBULL, /ICAL or /HTML, in the directory that holds its data files.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/local_console.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "runtime/control.h"
#include "runtime/keyboard.h"
#include "session/door.h"
#include "session/program_stop.h"

using namespace vandara;

namespace {
// A caller on standard input and output owns the terminal: the local console stays headless.
bool callerOnStdio() {
    for (int n = 1; n <= 4; ++n)
        if (platform::setting("VANDARA_COM" + std::to_string(n)).starts_with("stdio")) return true;
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    platform::installSignalHandlers();
    if (auto error = platform::clock().configure(platform::setting("VANDARA_CLOCK"))) {
        std::fprintf(stderr, "vandara: %s\n", error->c_str());
        return 1;
    }
    platform::setCommandTail(platform::joinArguments(argc, argv));
    platform::startLocalConsole(callerOnStdio() ? platform::ConsoleMode::Headless : platform::ConsoleMode::Automatic);
    rt::setCtrlBreakHandler(programStop);
    int status = 0;
    try {
        status = rt::runProgram(DOOR);
    } catch (const std::exception& e) {
        rt::runExitProcedure();
        platform::stopLocalConsole();
        std::fprintf(stderr, "vandara: %s\n", e.what());
        return 2;
    }
    platform::stopLocalConsole();
    return status;
}
