// DOOR and G_OPENFILES.
#include "session/door.h"

#include <chrono>
#include <string>

#include "data/files.h"
#include "platform/console_output.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "data/records.h"
#include "runtime/colors.h"
#include "runtime/control.h"
#include "runtime/direct_output.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/record_file.h"
#include "runtime/strings.h"
#include "session/fatal.h"
#include "session/main.h"

namespace vandara {

namespace {
// Ends the run when the last file operation failed. A file this user may not write is named,
// with where to look: the BBS may run its doors as another user than the one who set them up.
void stopOnError(const files::DataFile& entry) {
    if (rt::errorCode() == 0) return;
    if (rt::errorCode() == rt::err::kFileReadOnly || rt::errorCode() == rt::err::kAccessDenied)
        platform::writeConsole(entry.file.fileName() + " cannot be written by user " + platform::runningUser() +
                               ": check the file's owner and permissions\n\r");
    FATALERROR(std::string(entry.label) + " - " + rt::errorText());
}

void showOnLastRow(const std::string& text) { rt::showText(25, 1, rt::center(text, 80)); }
}  // namespace

void G_OPENFILES() {
    for (const files::DataFile& entry : files::openingOrder()) {
        if (rt::upper(entry.label.substr(0, 2)) == "XX") continue;
        if (platform::terminationRequested()) rt::endProgram();
        showOnLastRow("SHARING FILE: " + std::string(entry.label));
        entry.file.open();
        if (rt::errorCode() == 0) continue;
        if (rt::errorCode() != rt::err::kKeyFileMustBeRebuilt) stopOnError(entry);
        rt::setColor(0, 7);
        const std::string rebuilding = "REBUILDING KEY FILES FOR " + std::string(entry.label);
        showOnLastRow(rebuilding);
        entry.file.close();
        stopOnError(entry);
        // A large file takes a while: how far it has come stands beside the message.
        rt::setRebuildProgress([&](int percent) { showOnLastRow(rebuilding + " " + std::to_string(percent) + "%"); });
        entry.file.build();
        rt::setRebuildProgress(nullptr);
        stopOnError(entry);
        entry.file.close();
        stopOnError(entry);
        entry.file.open();
        stopOnError(entry);
        platform::logEvent("key rebuild: " + entry.file.fileName());
        rt::setColor(7, 0);
        rt::clearArea(25, 1, 1, 80);
    }
    rt::clearScreen();
}

void DOOR() {
    rt::setColor(7, 0);
    rt::clearScreen();
    rt::setHoldTime(std::chrono::seconds(60));
    // A database that drops the connection in the middle of a session: nothing can be read or
    // written any more, so the session ends at the first file operation that meets it.
    rt::setUnreachableHandler([](const rt::RecordFile& file) {
        FATALERROR(files::labelOf(file) + " - " + rt::errorText());
    });
    G_OPENFILES();
    rt::setDefaultColor();
    files::CONTROL.get(1);
    if (rt::errorCode() != 0) FATALERROR("Control file record not found");
    rt::setKeyTranslation(rt::key::F(9), rt::key::CtrlEnter);
    rt::setKeyTranslation(rt::key::F(10), rt::key::FormLeave);
    MAIN();
}

}  // namespace vandara
