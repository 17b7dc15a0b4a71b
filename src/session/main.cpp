// MAIN: the kind of run from the command line; the bulletin run, the local session, and the caller
// session from DOOR.SYS.
#include "session/main.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "calendar/showcal.h"
#include "data/files.h"
#include "data/records.h"
#include "platform/command_tail.h"
#include "platform/interrupts.h"
#include "runtime/colors.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/memory_table.h"
#include "runtime/strings.h"
#include "runtime/text_file.h"
#include "remote/bbs_1.h"
#include "serial/comm.h"
#include "session/checkscreen.h"
#include "session/done.h"
#include "session/exits.h"
#include "session/globals.h"
#include "session/signon.h"
#include "session/trace.h"
#include "sysop/html_page.h"
#include "sysop/ical_feed.h"
#include "sysop/makebull.h"

namespace vandara {

namespace {
constexpr std::string_view kLocalSysop = "Vandara_Sysop";

using DoorSysLine = rt::FixedString<100>;
rt::MemoryTable<DoorSysLine> doorSysLines;

bool given(std::string_view commandLine, std::string_view sw) {
    return commandLine.find(sw) != std::string_view::npos;
}

// The number of past days of "/ICAL:N"; nothing for a plain "/ICAL".
std::optional<int> pastDaysArgument(std::string_view commandLine) {
    const size_t at = commandLine.find("/ICAL:");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view text = commandLine.substr(at + 6, commandLine.find(' ', at) - (at + 6));
    const std::optional<int64_t> days = rt::parseNumber(text);
    if (!days || *days < 0 || *days > 100000)
        FATALERROR("MAIN - " + std::string(text) + " is an invalid number of past days");
    return static_cast<int>(*days);
}

// A line the file does not have reads as empty, so its check fails with its own message.
std::string line(int n) {
    DoorSysLine text;
    if (!doorSysLines.get(n, text)) return {};
    return std::string(text.view());
}

// The number a text starts with, as a numeric field reads it: "2:" gives 2, "x" gives 0.
int64_t leadingNumber(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

void readDoorSys() {
    rt::TextFile file;
    if (!file.open("DOOR.SYS")) FATALERROR("MAIN - Error opening DOOR.SYS: " + rt::errorText());
    doorSysLines.free();
    while (auto text = file.readLine()) doorSysLines.add(DoorSysLine(*text));
    file.close();
}

void localSession() {
    gibLocal = 1;
    rt::setIdleProcedure(CHECKSCREEN, 0);
    gs40UserName = kLocalSysop;
    USR.s40UserName = gs40UserName;
    files::USERS.get(USR_UserNameKey);
    if (rt::errorCode() != 0) {
        clear(USR);
        USR.s40UserName = gs40UserName;
        USR.isLineDraw = 0;
        USR.isColor = 1;
        USR.isLineWrap = 1;
        USR.isScreenLines = 24;
        USR.s32Colors = CTL.s32BasicColors;
        files::USERS.add();
    }
    rt::installColorTable(USR.s32Colors);
    DOOR_MAIN();
    rt::passControl(QUIT);
}

void callerSession() {
    readDoorSys();

    gs40UserName = rt::clip(line(10));
    gs40UserName = (gs40UserName.str() + ":" + line(11)).substr(0, 40);
    traceLine("User name is " + std::string(gs40UserName.view()));
    if (gs40UserName == kLocalSysop) FATALERROR("MAIN - Vandara_Sysop is a valid name for local logon only");

    const std::string portLine = rt::clip(line(1));
    const int64_t port = leadingNumber(portLine.size() > 3 ? std::string_view(portLine).substr(3) : "");
    traceLine("using COM" + rt::number(port));
    if (port < 1 || port > 4) FATALERROR("MAIN - COM" + rt::number(port) + " is an invalid port");
    gibLocal = 0;
    gisComPort = static_cast<int16_t>(port - 1);

    gisDataBits = static_cast<int16_t>(leadingNumber(line(3)));
    if (gisDataBits == 7)
        gisParity = 1;
    else if (gisDataBits == 8)
        gisParity = 0;
    else
        FATALERROR("MAIN - " + rt::number(gisDataBits) + " is an invalid data bits setting");
    traceLine("Data bits = " + rt::number(gisDataBits));

    gisStopBits = static_cast<int16_t>(leadingNumber(line(4)));
    if (gisStopBits != 1 && gisStopBits != 2)
        FATALERROR("MAIN - " + rt::number(gisStopBits) + " is an invalid stop bits setting");

    static constexpr std::array<std::string_view, 12> kSpeeds = {
        "300", "600", "1200", "1800", "2000", "2400", "3600", "4800", "7200", "9600", "19200", "38400"};
    const std::string speed = rt::clip(line(5));
    std::optional<int16_t> baud;
    for (std::string_view s : kSpeeds)
        if (speed == s) baud = s == "38400" ? int16_t{384} : static_cast<int16_t>(*rt::parseNumber(s));
    if (!baud) FATALERROR("MAIN - " + speed + " is an invalid baud rate");
    gisBaud = *baud;

    // The minutes must be a number that the 16-bit setting can hold.
    const std::optional<int64_t> minutes = rt::parseNumber(line(19));
    if (!minutes || *minutes < INT16_MIN || *minutes > INT16_MAX)
        FATALERROR("MAIN - " + rt::clip(line(19)) + " is an invalid time");
    gisMinutesLeft = static_cast<int16_t>(*minutes);

    gisMaxLength = 100;
    CLEARCOM(gisComPort);
    MAXLENGTH(gisMaxLength);
    gisRestartScan = 1;
    gisComTimeout = 2;
    traceLine("Initializing port");
    SETCOMTIME(gisComPort, 0);
    SETCOM(gisBaud, gisParity, gisStopBits, gisDataBits, gisComTimeout, gisComPort);
    ARMCOM(gisComPort, gs255ComBuffer.data);
    USECOM(gisComPort);
    traceLine("Initialization complete");
    {
        platform::InterruptsOff off;  // the interrupt routine writes into this buffer
        gs255ComBuffer = "";
    }
    CLEARCOM(gisComPort);
    traceLine("Calling Signon");
    SIGNON();
}
}  // namespace

void MAIN() {
    rt::setExitProcedure(DONE);
    files::CONTROL.get(1);
    if (rt::errorCode() != 0) FATALERROR("MAIN - Control file error: " + rt::errorText());
    const std::string commandLine = rt::upper(platform::commandTail());
    gibDebug = given(commandLine, "/DEBUG");
    gibDirect = given(commandLine, "/DIRECT");
    gibBulletinRun = 0;
    const bool today = given(commandLine, "/TODAYBULL");
    const bool tomorrow = given(commandLine, "/TOMORROWBULL");
    const bool ical = given(commandLine, "/ICAL");
    const bool html = given(commandLine, "/HTML");
    const std::optional<int> pastDays = ical ? pastDaysArgument(commandLine) : std::nullopt;
    if (today) {
        gibBulletinRun = 1;
        MAKEBULL(2);
    }
    if (tomorrow) {
        gibBulletinRun = 1;
        MAKEBULL(3);
    }
    if (ical) {
        gibBulletinRun = 1;
        sysop::writeIcalFeed(pastDays);
    }
    if (html) {
        gibBulletinRun = 1;
        sysop::writeHtmlPage();
    }
    if (today || tomorrow || ical || html) return;
    rt::removeIdleProcedure();
    if (given(commandLine, "/LOCAL"))
        localSession();
    else
        callerSession();
}

}  // namespace vandara
