// DONE: the closing lines, the new-items bulletin after a caller session, the port's vector back,
// and the session log's last line.
#include "session/session_end.h"

#include "context/globals.h"
#include "context/session_log.h"
#include "control/control.h"
#include "forms/direct_output.h"
#include "platform/console_output.h"
#include "platform/output_file.h"
#include "remote/caller_io.h"
#include "serial/comm.h"
#include "sysop/bulletins.h"

namespace vandara {

void DONE() {
    if (!gibLocal) {
        rt::clearScreen();
        rt::setDefaultColor();
        rt::setCursor(10, 1);
        platform::writeConsole("Session Over\n\n\r");
        if (!gibBulletinRun) {
            platform::writeConsole("Generating Bulletin\n\n\r");
            SENDTEXT("\x1b[2J Generating Bulletin, please wait");
            MAKEBULL(kNewItemsBulletin);
        }
        platform::writeConsole("Program Completed Normally\n\r");
        SENDTEXT("\x1b[2J Leaving Vandara, please wait");
    }
    DISARMVECT(gisComPort);
    logSessionEnd();
    // A link of another user at the log or the printer file, which cannot say so themselves.
    for (const std::string& refusal : platform::takeRefusalsToTell()) {
        platform::writeConsole(refusal + "\n\r");
        rt::setExitStatus(1);
    }
}

}  // namespace vandara
