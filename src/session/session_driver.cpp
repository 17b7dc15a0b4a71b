// MAIN: the kind of run from the command line; the bulletin run, the local session, and the caller
// session from the BBS's drop file (DOOR.SYS or DOOR32.SYS).
#include "session/session_driver.h"

#include <cstdint>
#include <optional>
#include <string>

#include "calendar/month_view.h"
#include "data/files.h"
#include "data/records.h"
#include "platform/command_tail.h"
#include "platform/event_log.h"
#include "platform/host_line.h"
#include "platform/interrupts.h"
#include "platform/log_line.h"
#include "platform/local_console.h"
#include "platform/pc_hardware.h"
#include "platform/signals.h"
#include "remote/screen_mirror.h"
#include "forms/colors.h"
#include "control/control.h"
#include "control/errors.h"
#include "forms/keyboard.h"
#include "storage/record_file.h"
#include "values/strings.h"
#include "serial/comm.h"
#include "session/idle_procedure.h"
#include "session/command_line.h"
#include "session/session_end.h"
#include "session/calendar_entry.h"
#include "session/drop_file.h"
#include "session/drop_file_search.h"
#include "context/fatal_error.h"
#include "context/globals.h"
#include "context/quit.h"
#include "context/session_log.h"
#include "session/sign_on.h"
#include "context/trace.h"
#include "feeds/html_page.h"
#include "feeds/ical_feed.h"
#include "feeds/ical_import.h"
#include "sysop/bulletins.h"

namespace vandara {

namespace {
constexpr std::string_view kLocalSysop = "Vandara_Sysop";

// A request to end (SIGTERM, SIGHUP) is taken between the steps of the start-up, so none of them
// keeps the program from ending.
void stopIfAsked() {
    if (platform::terminationRequested()) rt::endProgram();
}

// The number of past days of "/ICAL:N"; nothing for a plain "/ICAL".
std::optional<int> pastDaysArgument(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::optional<int64_t> days = rt::parseNumber(text);
    if (!days || *days < 0 || *days > 100000) FATALERROR("MAIN - " + text + " is an invalid number of past days");
    return static_cast<int>(*days);
}

void localSession() {
    gibLocal = 1;
    if (const std::string& why = platform::localConsoleProblem(); !why.empty())
        stopAtStartUp("MAIN - The local console cannot show the screen: " + why);
    platform::logEvent("local session start");
    rt::setIdleProcedure(CHECKSCREEN, 0);
    gs40UserName = kLocalSysop;
    USR.s40UserName = gs40UserName;
    if (!files::USERS.get(USR_UserNameKey)) {
        clear(USR);
        USR.s40UserName = gs40UserName;
        USR.isLineDraw = 0;
        USR.isColor = 1;
        USR.isLineWrap = 1;
        USR.isScreenLines = 24;
        USR.s32Colors = CTL.s32BasicColors;
        // The sysop's colours are the board's; a record not kept is made again next time.
        files::USERS.add().ignore();
    }
    rt::installColorTable(USR.s32Colors);
    DOOR_MAIN();
    rt::passControl(QUIT);
}

// The drop file read and checked; every refusal ends the run with its message, logged with the
// node as far as the file named it.
DropFileSettings checkedDropFile(const DropFilePlace& place) {
    const DropFileReading reading = readDropFile(place);
    for (const std::string& trace : reading.traces) traceLine(trace);
    if (!reading.settings) {
        platform::setLogNode(reading.node);
        FATALERROR(reading.error);
    }
    return *reading.settings;
}

// The line the drop file names, as a line setting; empty when it leaves the port's own setting.
// A DOOR32.SYS handle that is negative, or for telnet no socket of ours, comes from a BBS that
// runs its doors on standard input and output (and may write its own socket there): the port's
// own setting holds, standard input and output unless VANDARA_COM1 says otherwise.
std::string dropFileLineSetting(const DropFileLine& line, bool& handleUnused) {
    const std::string handle = std::to_string(line.handle);
    handleUnused = false;
    switch (line.kind) {
        case DropFileLine::Kind::Port: return "";
        case DropFileLine::Kind::StandardIo: return "stdio";
        case DropFileLine::Kind::Serial:
            if (line.handle >= 0) return "fd:" + handle;
            break;
        case DropFileLine::Kind::Telnet:
            if (line.handle >= 0 && platform::isSocketDescriptor(line.handle))
                return "fd:" + handle + ",telnet,negotiated";
            break;
    }
    handleUnused = true;
    return "";
}

void callerSession(const CommandLine& command) {
    const DropFilePlace place = findDropFile(command.dropFile);
    platform::setLogDropFile(place.path);
    const DropFileSettings drop = checkedDropFile(place);
    stopIfAsked();

    gs40UserName = drop.userName;
    gibLocal = 0;
    gisComPort = static_cast<int16_t>(drop.port - 1);
    gisDataBits = drop.dataBits;
    gisParity = drop.parity;
    gisStopBits = drop.stopBits;
    gisBaud = drop.baud;
    gisMinutesLeft = drop.minutesLeft;
    platform::setLogNode(drop.node);
    rt::setStationNode(drop.node);

    // The command line's line wins over the drop file's, which wins over the port's setting.
    bool handleUnused = false;
    const std::string chosen = command.line.empty() ? dropFileLineSetting(drop.line, handleUnused) : command.line;
    if (!chosen.empty()) platform::chooseComLine(gisComPort, chosen);
    if (handleUnused)
        platform::logEvent("DOOR32.SYS handle " + std::to_string(drop.line.handle) + " is " +
                           (drop.line.handle < 0 ? "none" : "no open socket") + ": the caller is on the port's line " +
                           platform::quotedPath(platform::comLineSetting(gisComPort)));
    platform::startDeferredLocalConsole(platform::comLineIsStandardIo(gisComPort));
    platform::logEvent("caller session start: caller " + platform::quotedName(gs40UserName.clippedView()) + ", " +
                       (place.kind == DropFileKind::Door32Sys ? "DOOR32.SYS" : "DOOR.SYS") + ", line " +
                       platform::quotedPath(platform::comLineSetting(gisComPort)));

    gisMaxLength = 100;
    CLEARCOM(gisComPort);
    MAXLENGTH(gisMaxLength);
    gisRestartScan = 1;
    gisComTimeout = 2;
    traceLine("Initializing port");
    SETCOMTIME(gisComPort, 0);
    SETCOM(gisBaud, gisParity, gisStopBits, gisDataBits, gisComTimeout, gisComPort);
    ARMCOM(gisComPort, gs255ComBuffer.data);
    if (const std::string error = platform::comLineError(gisComPort); !error.empty())
        FATALERROR("MAIN - Line " + error);
    USECOM(gisComPort);
    traceLine("Initialization complete");
    {
        platform::InterruptsOff off;  // the interrupt routine writes into this buffer
        gs255ComBuffer = "";
    }
    CLEARCOM(gisComPort);
    stopIfAsked();
    traceLine("Calling Signon");
    SIGNON();
}
}  // namespace

void MAIN() {
    rt::setExitProcedure(DONE);
    resetSessionEnd();
    stopIfAsked();
    if (!files::CONTROL.get(1)) FATALERROR("MAIN - Control file error: " + rt::errorText());
    const CommandLine command = parseCommandLine(platform::commandArguments());
    gibDebug = command.debug;
    gibDirect = command.direct;
    gibBulletinRun = 0;
    // Checked before any file is written.
    const std::optional<int> pastDays = command.ical ? pastDaysArgument(command.icalPastDays) : std::nullopt;
    const bool import = !command.importFile.empty();
    if (import || command.todayBulletin || command.tomorrowBulletin || command.ical || command.html) {
        gibBulletinRun = 1;
        platform::logEvent(std::string("bulletin run start:") + (import ? " import" : "") +
                           (command.todayBulletin ? " today" : "") + (command.tomorrowBulletin ? " tomorrow" : "") +
                           (command.ical ? " ical" : "") + (command.html ? " html" : ""));
    }
    // First, so that the bulletins and files of the same run show what it brought.
    if (import) sysop::importCalendar(command.importFile);
    if (command.todayBulletin) MAKEBULL(kTodayBulletin);
    if (command.tomorrowBulletin) MAKEBULL(kTomorrowBulletin);
    if (command.ical) sysop::writeIcalFeed(pastDays);
    if (command.html) sysop::writeHtmlPage();
    if (gibBulletinRun) return;
    rt::removeIdleProcedure();
    if (command.local)
        localSession();
    else
        callerSession(command);
}

}  // namespace vandara
