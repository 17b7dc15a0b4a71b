// The real door started the way each BBS package starts a native Linux door: the drop file where
// that BBS writes it (per-node directory, its name's letter case, its line ends, node number and
// speed), the command line its set-up gives, and the caller on the line it hands over. Each
// session signs on, moves the month view's highlight, leaves with status 0 and logs its node.
#include <sys/stat.h>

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
    std::string sendBeforeAnswer;  // what the caller's client sends while the first question waits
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

const BbsCase kBbses[] = {
    // SCFG: Native Executable, I/O Method Standard, drop file GAP DOOR.SYS in the node directory
    // (lower case on Linux), command line "vandara %f", start-up directory the data directory.
    {"SynchronetDoorSysOnStandardIo",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "usr/local/sbbs/node1/door.sys";
         writeDropFile(file, doorSysWith("COM1:", "1", "38400"));
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.arguments = {file.string()};
         return Launch{o, file.string(), kName, 1, ""};
     }},
    // The same with DOOR32.SYS: Synchronet writes its own socket's number, which the door does not
    // have: the caller is on standard input and output all the same.
    {"SynchronetDoor32SysWithTheBbsOwnSocket",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "sbbs/node3/door32.sys";
         writeDropFile(file, door32SysWith(2, 47, "3"));
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.arguments = {file.string()};
         return Launch{o, file.string(), kJohnSmith, 3, ""};
     }},
    // Menu command DD with the data "/usr/bin/vandara /mystic/temp%N/": the node's temporary
    // directory, whose door32.sys names standard output (1) as the handle on Unix.
    {"MysticDoor32SysInTheNodesTempDirectory",
     [](const BbsRoot& bbs, const fs::path&) {
         writeDropFile(bbs / "mystic/temp12/door32.sys", door32SysWith(2, 1, "12"));
         writeDropFile(bbs / "mystic/temp12/door.sys", doorSysWith("COM1:", "12", "38400"));
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.arguments = {(bbs / "mystic/temp12/").string()};
         return Launch{o, (bbs / "mystic/temp12/door32.sys").string(), kJohnSmith, 12, ""};
     }},
    // abracadabra with io: stdio (a pty), dropFileType DOOR, args ["{dropFilePath}"], cwd the data
    // directory; ENiGMA writes a locked 57600.
    {"EnigmaDoorSysAt57600OnAPty",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "enigma-bbs/drop/node250/DOOR.SYS";
         writeDropFile(file, doorSysWith("COM1:", "250", "57600"));
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.arguments = {file.string()};
         return Launch{o, file.string(), kName, 250, ""};
     }},
    // abracadabra with io: socket: ENiGMA listens on {srvPort} and the door connects back.
    {"EnigmaSocketModeConnectsBack",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "enigma-bbs/drop/node3/DOOR.SYS";
         writeDropFile(file, doorSysWith("COM1:", "3", "115200"));
         DoorOptions o;
         o.callerLine = CallerLine::ConnectBack;
         o.arguments = {"--line=connect:127.0.0.1:{port}", file.string()};
         return Launch{o, file.string(), kName, 3, ""};
     }},
    // Chain with Exec Mode STDIO and the filename "/usr/bin/vandara %R"; WWIV on Linux writes line
    // feeds only, the last line without one.
    {"WwivDoorSysStdioWithLineFeeds",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "wwiv/e/3/temp/door.sys";
         writeDropFile(file, doorSysWith("COM1:", "3", "38400"), "\n", false);
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.arguments = {file.string()};
         return Launch{o, file.string(), kName, 3, ""};
     }},
    // Exec Mode Normal, "/usr/bin/vandara %E": DOOR32.SYS type 2 with the inherited socket, which
    // WWIV has already negotiated; the caller's client sends telnet commands, one of them a
    // sub-negotiation holding a "Y" that must not answer the first question.
    {"WwivDoor32SysWithItsTelnetSocket",
     [](const BbsRoot& bbs, const fs::path&) {
         const fs::path file = bbs / "wwiv/e/4/temp/door32.sys";
         writeDropFile(file, door32SysWith(2, 5, "4"));
         DoorOptions o;
         o.callerLine = CallerLine::Socket;
         o.socketFd = 5;
         o.telnetCaller = true;
         o.arguments = {file.string()};
         return Launch{o, file.string(), kJohnSmith, 4, "\xff\xf1\xff\xfa\x18\x00YES\xff\xf0\xff\xfd\x01"s};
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
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.program = script.string();
         o.arguments = {"12"};
         return Launch{o, (bbs / "talisman/temp/12/door32.sys").string(), kJohnSmith, 12, ""};
     }},
    // Menu type 7 with the optional data "/usr/bin/vandara /H": the drop files are in the user's
    // home directory; a telnet caller has COM0: and speed 0 on line 2.
    {"MbseDoorSysWithComZeroInTheHomeDirectory",
     [](const BbsRoot& bbs, const fs::path&) {
         auto lines = doorSysWith("COM0:", "250", "38400");
         lines[1] = "0";
         writeDropFile(bbs / "opt/mbse/home/jsmith/door.sys", lines);
         DoorOptions o;
         o.callerLine = CallerLine::Stdio;
         o.arguments = {(bbs / "opt/mbse/home/jsmith").string()};
         return Launch{o, (bbs / "opt/mbse/home/jsmith/door.sys").string(), kName, 250, ""};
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
    const std::string start = "caller session start: caller \"" + launch.callerName + "\", ";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const LogLine& l) { return l.text.starts_with(start); }))
        << log.front().text;
    EXPECT_EQ(log.back().text, "session end: caller left");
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
