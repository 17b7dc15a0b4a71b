// The real door started the way each BBS package starts a native Linux door, as its own source or
// manual says it does: the drop file where that BBS writes it (per-node directory, its name's letter
// case, its line ends, comm type, handle, node and speed), the command line its set-up gives, and
// the caller on the line it hands over. Each session signs on, moves the month view's highlight,
// leaves with status 0 and logs its node and drop file on every line.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "caller_session_fixture.h"
#include "support/session_log_reader.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Where the BBS keeps its node directories; a directory apart from the door's data.
struct BbsRoot {
    TempDirectory top;
    fs::path operator/(const std::string& rest) const { return top.path() / rest; }
};

struct Launch {
    DoorOptions options;     // arguments, caller line and the like; the clock is the fixture's
    std::string dropFile;    // as the log names it
    std::string callerName;  // as the drop file makes it
    int node;
    std::string started;           // the session log's start line from ", DOOR..." on (a prefix)
    std::string sendBeforeAnswer;  // what the caller's client sends while the first question waits
    std::string note{};            // a log line before the start, if any
};

struct BbsCase {
    const char* name;
    std::function<Launch(const BbsRoot&, const fs::path& data)> prepare;
};

void PrintTo(const BbsCase& c, std::ostream* os) { *os << c.name; }

const std::string kJohnSmith = "JOHN SMITH";

std::vector<std::string> doorSysWith(const std::string& port, const std::string& node, const std::string& speed) {
    auto lines = typicalDoorSys();
    lines[0] = port;
    lines[3] = node;
    lines[4] = speed;
    return lines;
}

std::vector<std::string> door32SysWith(int commType, int handle, const std::string& node) {
    auto lines = typicalDoor32Sys(commType, handle);
    lines[10] = node;
    return lines;
}

DoorOptions onStandardIo(std::vector<std::string> arguments) {
    DoorOptions o;
    o.callerLine = CallerLine::Stdio;
    o.arguments = std::move(arguments);
    return o;
}

const BbsCase kBbses[] = {
    // Synchronet, SCFG's online program with I/O Method Standard, Native Executable, BBS Drop File
    // Type GAP DOOR.SYS, Create Drop File In the Node Directory, command line "vandara %f".
    // src/sbbs3/xtrn_sec.cpp (xtrndat) names the file DOOR.SYS, in lower case only with the
    // program's "Lowercase Filename" option (src/sbbs3/scfg/scfgxtrn.c), and ends a native
    // program's lines with a line feed alone (lfexpand leaves XTRN_NATIVE alone).
    {"SynchronetDoorSysOnStandardIo",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "sbbs/node1/DOOR.SYS";
         writeDropFile(file, doorSysWith("COM1:", "1", "38400"), "\n");
         return Launch{onStandardIo({file.string()}), file.string(), kName, 1, ", DOOR.SYS, line \"stdio\"", ""};
     }},
    // The same with BBS Drop File Type DOOR32.SYS and "Lowercase Filename" on: under Standard I/O
    // xtrndat writes comm type 0 (local) and INVALID_SOCKET, -1, as the handle.
    {"SynchronetDoor32SysOnStandardIo",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "sbbs/node3/door32.sys";
         auto lines = door32SysWith(0, -1, "3");
         lines[3] = "Synchronet BBS for Linux Version 3.20";
         writeDropFile(file, lines, "\n");
         return Launch{onStandardIo({file.string()}), file.string(), kJohnSmith, 3, ", DOOR32.SYS, line \"stdio\"",
                       ""};
     }},
    // Mystic, menu command DD with the data "/usr/bin/vandara --data=... %P": %P is the node's
    // temporary directory with its slash (mystic/bbs_doors.pas, ExecuteDoor: Session.TempPath),
    // where it writes door32.sys and DOOR.SYS with line feeds on Unix.
    {"MysticDoor32SysInTheNodesTempDirectory",
     [](const BbsRoot& bbs, const fs::path&) {
         writeDropFile(bbs / "mystic/temp12/door32.sys", door32SysWith(2, 1, "12"), "\n");
         writeDropFile(bbs / "mystic/temp12/DOOR.SYS", doorSysWith("COM1:", "12", "38400"), "\n");
         return Launch{onStandardIo({(bbs / "mystic/temp12/").string()}),
                       (bbs / "mystic/temp12/door32.sys").string(),
                       kJohnSmith,
                       12,
                       ", DOOR32.SYS, line \"stdio\"",
                       "",
                       "DOOR32.SYS handle 1 is no open socket: the caller is on the port's line \"stdio\""};
     }},
    // ENiGMA, abracadabra with dropFileType DOOR, args ["{dropFilePath}"], io stdio and cwd the data
    // directory: core/dropfile.js writes DOOR.SYS into paths.dropFiles/node<N>/ with CR LF, locked at
    // 57600, and core/door.js runs the door on a node-pty (docs/_docs/modding/local-doors-abracadabra.md).
    {"EnigmaDoorSysAt57600OnAPty",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "enigma-bbs/drop/node250/DOOR.SYS";
         writeDropFile(file, doorSysWith("COM1:", "250", "57600"));
         return Launch{onStandardIo({file.string()}), file.string(), kName, 250, ", DOOR.SYS, line \"stdio\"", ""};
     }},
    // The same with dropFileType DOOR32: core/dropfile.js (getDoor32Buffer) writes door32.sys with
    // comm type 2 (telnet), handle -1, 115200 and 546 minutes, whatever the line.
    {"EnigmaDoor32SysWithHandleMinusOneOnAPty",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "enigma-bbs/drop/node7/door32.sys";
         auto lines = door32SysWith(2, -1, "7");
         lines[2] = "115200";
         lines[3] = "ENiGMA BBS";
         lines[8] = "546";
         writeDropFile(file, lines);
         return Launch{onStandardIo({file.string()}),
                       file.string(),
                       kJohnSmith,
                       7,
                       ", DOOR32.SYS, line \"stdio\"",
                       "",
                       "DOOR32.SYS handle -1 is none: the caller is on the port's line \"stdio\""};
     }},
    // abracadabra with io: socket: ENiGMA listens on {srvPort} on loopback and the door connects back
    // (core/door.js, prepare).
    {"EnigmaSocketModeConnectsBack",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "enigma-bbs/drop/node3/DOOR.SYS";
         writeDropFile(file, doorSysWith("COM1:", "3", "115200"));
         DoorOptions o;
         o.callerLine = CallerLine::ConnectBack;
         o.arguments = {"--line=connect:127.0.0.1:{port}", file.string()};
         return Launch{o, file.string(), kName, 3, ", DOOR.SYS, line \"connect:127.0.0.1:", ""};
     }},
    // WWIV, chain editor B) Filename "/usr/bin/vandara %R", E) Exec Mode STDIO (bbs/chnedit.cpp;
    // %R is DOOR.SYS in the instance's temporary directory, docs/chains/parameters.md of its
    // manual). bbs/dropfile.cpp writes door.sys with "COM%d" and no colon, at 38400, line feeds.
    {"WwivDoorSysStdioWithLineFeeds",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "wwiv/e/3/temp/door.sys";
         writeDropFile(file, doorSysWith("COM1", "3", "38400"), "\n");
         return Launch{onStandardIo({file.string()}), file.string(), kName, 3, ", DOOR.SYS, line \"stdio\"", ""};
     }},
    // Exec Mode "DOOR32 (Socket)" on Linux: bbs/dropfile.cpp (GetDoor32CommType) writes comm type 0
    // off Windows and the socket's handle, which %H gives the command line, so the sysop names the
    // line: "/usr/bin/vandara --line=fd:%H,telnet,negotiated %E". The door's standard input is not
    // the caller's. The caller's client sends telnet commands, one of them a sub-negotiation holding
    // a "Y" that must not answer the first question; WWIV writes the minutes times 60 on line 9.
    {"WwivDoor32SysWithItsSocketNamedByH",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "wwiv/e/4/temp/door32.sys";
         auto lines = door32SysWith(0, 5, "4");
         lines[3] = "WWIV 5.8";
         lines[8] = "1800";
         writeDropFile(file, lines, "\n");
         DoorOptions o;
         o.callerLine = CallerLine::Socket;
         o.socketFd = 5;
         o.telnetCaller = true;
         o.arguments = {"--line=fd:5,telnet,negotiated", file.string()};
         return Launch{o,
                       file.string(),
                       kJohnSmith,
                       4,
                       ", DOOR32.SYS, line \"fd:5,telnet,negotiated\"",
                       "\xff\xf1\xff\xfa\x18\x00YES\xff\xf0\xff\xfd\x01"s};
     }},
    // Menu item RUNDOOR: Talisman runs the script named with the node number; it writes both drop
    // files in temp/NODE, and the door takes DOOR32.SYS.
    {"TalismanScriptWithTheNodeNumber",
     [](const BbsRoot& bbs, const fs::path& data) {
         writeDropFile(bbs / "talisman/temp/12/door32.sys", door32SysWith(0, 0, "12"));
         writeDropFile(bbs / "talisman/temp/12/door.sys", doorSysWith("COM1:", "12", "38400"));
         const fs::path script = bbs / "talisman/doors/vandara.sh";
         fs::create_directories(script.parent_path());
         std::ofstream(script) << "#!/bin/sh\ncd '" << data.string() << "' && exec '" << VANDARA_BINARY << "' '"
                               << (bbs / "talisman/temp").string() << "/'\"$1\"\n";
         fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
         DoorOptions o = onStandardIo({"12"});
         o.program = script.string();
         return Launch{o, (bbs / "talisman/temp/12/door32.sys").string(), kJohnSmith, 12,
                       ", DOOR32.SYS, line \"stdio\"", ""};
     }},
    // MBSE, a menu entry that runs an external program with the optional data "/usr/bin/vandara /H":
    // /H is the user's home directory, where MBSE writes door.sys with CR LF (its manual,
    // mbseman/misc/dropfile.html and mbseman/doors/ldoors.html); for a caller who is not on a modem
    // the port is COM0: and the speeds on lines 2 and 5 are 0.
    {"MbseDoorSysWithComZeroAndSpeedZeroInTheHomeDirectory",
     [](const BbsRoot& bbs, const fs::path&) {
         auto lines = doorSysWith("COM0:", "250", "0");
         lines[1] = "0";
         writeDropFile(bbs / "opt/mbse/home/jsmith/door.sys", lines);
         return Launch{onStandardIo({(bbs / "opt/mbse/home/jsmith").string()}),
                       (bbs / "opt/mbse/home/jsmith/door.sys").string(), kName, 250, ", DOOR.SYS, line \"stdio\"",
                       ""};
     }},
};

class StartedByABbs : public CallerSession, public ::testing::WithParamInterface<BbsCase> {
protected:
    BbsRoot bbs;
};

TEST_P(StartedByABbs, SignsOnServesTheCallerEndsCleanlyAndLogsItsNode) {
    Launch launch = GetParam().prepare(bbs, dir.path());
    callerName = launch.callerName;
    storeUser({});
    startDoor(launch.options);
    EXPECT_TRUE(receives(dialogue::opening + dialogue::reconfigure)) << "no negotiation, nothing before the sign-on but the character-set question";
    type(launch.sendBeforeAnswer);
    type("n\r");
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026")) << door->standardError();
    type("\x1b[C");
    const GridCell the23rd = cellOfDecember(23);
    EXPECT_TRUE(door->waitFor([&] { return door->caller().screen().cell(the23rd.row - 1, the23rd.col - 1).attr == kHighlight; }))
        << "the highlight moves with the caller's Right key";
    leaveTheCalendar();
    const std::optional<int> status = door->waitForExit(15s);
    ASSERT_TRUE(status) << "the door did not end";
    EXPECT_EQ(*status, 0) << door->standardError();
    // A caller on standard output leaves the closing lines to standard error.
    const bool onStdio = launch.options.callerLine == CallerLine::Stdio;
    EXPECT_EQ(onStdio ? door->standardError() : door->standardOutput(), kClosingLines);
    EXPECT_EQ(onStdio ? door->standardOutput() : door->standardError(), "");

    const std::vector<LogLine> log = readSessionLog(dir.path() / "VANDARA.LOG");
    ASSERT_FALSE(log.empty());
    for (const LogLine& l : log) {
        EXPECT_EQ(l.node, launch.node) << l.text;
        EXPECT_EQ(l.dropFile, launch.dropFile) << l.text;
    }
    std::vector<std::string> texts;
    for (const LogLine& l : log) texts.push_back(l.text);
    const std::string start = "caller session start: caller \"" + launch.callerName + "\"" + launch.started;
    const auto started =
        std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(start); });
    ASSERT_NE(started, texts.end()) << "no line starts " << start << "; the first is " << texts.front();
    if (!launch.note.empty()) {
        EXPECT_EQ(std::count(texts.begin(), started, launch.note), 1) << "said once, before the start";
    } else {
        EXPECT_EQ(started, texts.begin()) << texts.front();
    }
    EXPECT_EQ(texts.back(), "session end: caller left");
}

INSTANTIATE_TEST_SUITE_P(Bbses, StartedByABbs, ::testing::ValuesIn(kBbses),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CallerSession, TwoNodesStartedAtOnceEachReadTheirOwnDropFileAndLogTheirOwnNode) {
    BbsRoot bbs;
    struct Node {
        int number;
        std::string name, location;
        fs::path file;
    };
    const Node nodes[] = {{3, "JOHN SMITH", "SPRINGFIELD", bbs / "sbbs/node3/door.sys"},
                          {12, "JANE DOE", "SHELBYVILLE", bbs / "sbbs/node12/door.sys"}};
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (const Node& n : nodes) {
        auto lines = doorSysWith("COM1:", std::to_string(n.number), "38400");
        lines[9] = n.name;
        lines[10] = n.location;
        writeDropFile(n.file, lines);
    }
    for (const Node& n : nodes) {
        DoorOptions o;
        o.callerLine = CallerLine::Stdio;
        o.arguments = {n.file.string()};
        o.environment = {{"VANDARA_CLOCK", kNow}};
        doors.push_back(std::make_unique<DoorProcess>(dir.path(), o));
    }
    // Both new callers meet the sign-on's first question at the same time, and decline.
    for (auto& d : doors)
        EXPECT_TRUE(d->waitFor([&] { return d->caller().received().ends_with("Do you want to continue? y/n "); }));
    for (auto& d : doors) d->caller().send("n\r");
    for (size_t i = 0; i < doors.size(); ++i) {
        const std::optional<int> status = doors[i]->waitForExit(15s);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0) << doors[i]->standardError();
        const std::vector<std::string> logged = loggedTexts(dir.path() / "VANDARA.LOG", nodes[i].number, doors[i]->pid());
        ASSERT_FALSE(logged.empty()) << "node " << nodes[i].number << " logged nothing under its number";
        EXPECT_EQ(logged.front(), "caller session start: caller \"" + nodes[i].name + ":" + nodes[i].location +
                                      "\", DOOR.SYS, line \"stdio\"");
        EXPECT_EQ(logged.back(), "session end: caller ended the sign-on");
    }
}

}  // namespace
}  // namespace vandara::test
