// DOOR and G_OPENFILES.
#include "session/program_frame.h"

#include <chrono>
#include <string>

#include "data/board.h"
#include "data/files.h"
#include "platform/console_output.h"
#include "platform/event_log.h"
#include "platform/file_group.h"
#include "platform/signals.h"
#include "data/records.h"
#include "forms/colors.h"
#include "control/control.h"
#include "forms/direct_output.h"
#include "control/errors.h"
#include "forms/keyboard.h"
#include "storage/record_file.h"
#include "storage/record_store.h"
#include "values/strings.h"
#include "context/fatal_error.h"
#include "session/session_driver.h"
#include "context/storage_wait_box.h"

namespace vandara {

namespace {
// Ends the run when the last file operation failed. A file this user may not write is named, or
// its directory when that is what stands in the way (each file's journal is made beside it), with
// where to look: the BBS may run its doors as another user than the one who set them up.
void stopOnError(const files::DataFile& entry, rt::Outcome outcome) {
    if (outcome) return;
    const bool onFiles = rt::databaseSetting().empty();
    if (onFiles && (outcome.code() == rt::err::kFileReadOnly || outcome.code() == rt::err::kAccessDenied))
        if (const std::string obstacle = platform::writeObstacle(entry.file.fileName(), true); !obstacle.empty())
            platform::writeConsole(obstacle + "\n\r");
    FATALERROR(std::string(entry.label) + " - " + rt::errorText());
}

void showOnLastRow(const std::string& text) { rt::showText(25, 1, rt::center(text, 80)); }
}  // namespace

void G_OPENFILES() {
    for (const files::DataFile& entry : files::openingOrder()) {
        if (rt::upper(entry.label.substr(0, 2)) == "XX") continue;
        if (platform::terminationRequested()) rt::endProgram();
        showOnLastRow("SHARING FILE: " + std::string(entry.label));
        const rt::Outcome opened = entry.file.open();
        if (opened) continue;
        if (opened.code() != rt::err::kKeyFileMustBeRebuilt) stopOnError(entry, opened);
        rt::setColor(0, 7);
        const std::string rebuilding = "REBUILDING KEY FILES FOR " + std::string(entry.label);
        showOnLastRow(rebuilding);
        entry.file.close();
        // A large file takes a while: how far it has come stands beside the message.
        rt::setRebuildProgress([&](int percent) { showOnLastRow(rebuilding + " " + std::to_string(percent) + "%"); });
        const rt::Outcome built = entry.file.build();
        rt::setRebuildProgress(nullptr);
        stopOnError(entry, built);
        entry.file.close();
        stopOnError(entry, entry.file.open());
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
    installStorageWaitBox();
    // A database that drops the connection in the middle of a session: nothing can be read or
    // written any more, so the session ends at the first file operation that meets it.
    rt::setUnreachableHandler(
        [](const rt::RecordFile& file) { FATALERROR(files::labelOf(file) + " - " + rt::errorText()); });
    G_OPENFILES();
    boardIdentity();  // a board set up by an earlier version gets one now
    rt::setDefaultColor();
    if (!files::CONTROL.get(1)) FATALERROR("Control file record not found");
    rt::setKeyTranslation(rt::key::F(9), rt::key::CtrlEnter);
    rt::setKeyTranslation(rt::key::F(10), rt::key::FormLeave);
    MAIN();
}

}  // namespace vandara
