// FATALERROR: an error the program cannot get past.
#include <string>

#include "platform/console_output.h"
#include "platform/tone.h"
#include "remote/caller_io.h"
#include "runtime/colors.h"
#include "runtime/control.h"
#include "runtime/direct_output.h"
#include "runtime/fixed_string.h"
#include "session/exits.h"

namespace vandara {

void FATALERROR(std::string_view message) {
    const std::string text(rt::clipView(message.substr(0, 80)));
    rt::installColorTable(rt::identityColorTable());
    rt::setColor(7, 0);
    rt::clearScreen();
    rt::setDefaultColor();
    rt::setCursor(10, 1);
    platform::writeConsole(text + "\n\r");
    SENDTEXT("\x1b[2J" + text);
    platform::tone(0, 250);
    rt::setExitStatus(1);
    rt::passControl(QUIT);
}

}  // namespace vandara
