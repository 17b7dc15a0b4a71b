// FATALERROR: an error the program cannot get past; and the quicker stop at start-up.
#include "context/fatal_error.h"

#include <string>

#include "context/globals.h"
#include "context/quit.h"
#include "context/session_log.h"
#include "control/control.h"
#include "forms/colors.h"
#include "forms/direct_output.h"
#include "platform/console_output.h"
#include "platform/event_log.h"
#include "platform/local_console.h"
#include "platform/pc_hardware.h"
#include "platform/tone.h"
#include "remote/caller_io.h"
#include "values/fixed_string.h"

namespace vandara {

namespace {
// The message's line in the log is what the sysop looks for: a log that could not take it is told
// with the message.
std::string logTrouble() {
    const std::string& problem = platform::logProblem();
    return problem.empty() ? "" : problem + "\n\r";
}
}  // namespace

void FATALERROR(std::string_view message) {
    noteFatalError(rt::clipView(message));
    const std::string text(rt::clipView(message.substr(0, 80)));
    rt::installColorTable(rt::identityColorTable());
    rt::setColor(7, 0);
    rt::clearScreen();
    rt::setDefaultColor();
    rt::setCursor(10, 1);
    platform::writeConsole(text + "\n\r" + logTrouble());
    SENDTEXT("\x1b[2J" + text);
    // The pause lets the caller or the sysop read the message; with neither there, it only keeps
    // the BBS waiting.
    if (platform::comLineOpen(gisComPort) || platform::localConsoleActive()) platform::tone(0, 250);
    rt::setExitStatus(1);
    rt::passControl(QUIT);
}

void stopAtStartUp(std::string_view message) {
    noteFatalError(rt::clipView(message));
    platform::writeConsole(std::string(rt::clipView(message)) + "\n\r" + logTrouble());
    rt::setExitStatus(1);
    rt::passControl(QUIT);
}

}  // namespace vandara
