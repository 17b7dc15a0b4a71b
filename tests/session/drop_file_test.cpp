// The two drop files as BBSes write them: line ends, node numbers, speeds, the local-logon port,
// DOOR32.SYS comm types, long and hostile lines, and every refusal with its message.
#include "session/drop_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/drop_file_search.h"
#include "support/program_run.h"
#include "support/temp_directory.h"

namespace vandara {
namespace {

using Lines = std::vector<std::string>;

// Joins the lines with `end` between them. With `finalEnd` false the last line gets no terminator,
// and an empty list gives an empty string either way. A CR inside a line is passed through
// untouched, so a case can plant one.
std::string textOf(const Lines& lines, std::string_view end = "\r\n", bool finalEnd = true) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (finalEnd || i + 1 < lines.size()) text += end;
    }
    return text;
}

// Line n (from 1) of a typical file replaced.
std::function<void(Lines&)> line(size_t n, std::string text) {
    // The closure holds its own copies of `n` and `text`, so a case table can be built first and
    // each change applied later to a fresh file.
    return [=](Lines& lines) {
        // A file too short is padded with empty lines so that line `n` exists. `n` must be at
        // least 1, since `n - 1` would wrap around at 0.
        if (lines.size() < n) lines.resize(n);
        lines[n - 1] = text;
    };
}

// What an accepted file must yield. The defaults match the typical DOOR.SYS, so a case names just
// what differs; the DOOR32.SYS cases set port 1 themselves. Designated initialisers must follow
// the declaration order here.
struct Want {
    std::string userName{};
    // Speeds too large for 16 signed bits are expected in hundreds: 57600 as 576 and 115200 as
    // 1152. 19200 fits and is expected unchanged.
    int16_t port = 2, dataBits = 8, parity = 0, baud = 384, minutes = 30;
    int node = 1;
    // Compared as a whole. The default stands for a DOOR.SYS caller on a COM port, so those cases
    // leave it out.
    DropFileLine line{};
};

// One drop file and its outcome: `change` edits the typical lines, `end` and `finalEnd` shape the
// text, then `check` compares the reading. Cases that set a line end by position pass an empty
// `error` first to reach it.
struct DropCase {
    const char* what;
    // Empty means the typical file as it stands. The loops over refusals call it without a test,
    // so a refusal case has to supply one.
    std::function<void(Lines&)> change{};
    std::optional<Want> want;  // nothing: refused with `error`
    std::string error{};
    std::string end = "\r\n";
    bool finalEnd = true;
};

// Shared by the DOOR.SYS and DOOR32.SYS tables. It returns void because the fatal assertion inside
// needs that.
void check(const DropCase& c, const DropFileReading& got) {
    SCOPED_TRACE(c.what);
    // A refusal must give no settings and exactly this message; there is nothing further to
    // compare.
    if (!c.want) {
        EXPECT_FALSE(got.settings);
        EXPECT_EQ(got.error, c.error);
        return;
    }
    // Guards the dereference below. On failure it leaves this helper alone, so the caller's loop
    // goes on to its next case, and the reader's own message is printed.
    ASSERT_TRUE(got.settings) << got.error;
    const DropFileSettings& s = *got.settings;
    const Want& w = *c.want;
    EXPECT_EQ(s.userName, w.userName);
    EXPECT_EQ(s.port, w.port);
    EXPECT_EQ(s.dataBits, w.dataBits);
    EXPECT_EQ(s.parity, w.parity);
    // Fixed rather than a field of `Want`, because no case expects another value.
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_EQ(s.baud, w.baud);
    EXPECT_EQ(s.minutesLeft, w.minutes);
    EXPECT_EQ(s.node, w.node);
    EXPECT_EQ(s.line, w.line);
}

const std::string kJohn = "JOHN SMITH:SPRINGFIELD";
using Kind = DropFileLine::Kind;

TEST(DoorSys, ReadsTheFilesBbsesWrite) {
    const std::string longName(5000, 'N');
    const DropCase cases[] = {
        {"CR LF, as written for COM2", nullptr, Want{kJohn}},
        {"line feeds only", nullptr, Want{kJohn}, "", "\n"},
        {"no line end after the last line", nullptr, Want{kJohn}, "", "\r\n", false},
        {"COM1 without its colon", line(1, "COM1"), Want{kJohn, 1}},
        {"COM4", line(1, "COM4:"), Want{kJohn, 4}},
        {"COM0: of a local logon: standard input and output, which nothing paces", line(1, "COM0:"),
         Want{.userName = kJohn, .port = 1, .baud = 0, .line = {Kind::StandardIo}}},
        {"MBSE's COM0: with speed 0 on lines 2 and 5",
         [](Lines& l) {
             l[0] = "COM0:";
             l[1] = "0";
             l[4] = "0";
         },
         Want{.userName = kJohn, .port = 1, .baud = 0, .line = {Kind::StandardIo}}},
        {"COM0: with a speed no port has", [](Lines& l) { l[0] = "COM0:"; l[4] = "33600"; },
         Want{.userName = kJohn, .port = 1, .baud = 0, .line = {Kind::StandardIo}}},
        {"node 3 on line 4, one stop bit", line(4, "3"), Want{.userName = kJohn, .node = 3}},
        {"node 12", line(4, "12"), Want{.userName = kJohn, .node = 12}},
        {"node 250", line(4, "250"), Want{.userName = kJohn, .node = 250}},
        {"a locked 57600", line(5, "57600"), Want{.userName = kJohn, .baud = 576}},
        {"a locked 115200", line(5, "115200"), Want{.userName = kJohn, .baud = 1152}},
        {"19200", line(5, "19200"), Want{.userName = kJohn, .baud = 19200}},
        {"7 data bits, even parity", line(3, "7"), Want{.userName = kJohn, .dataBits = 7, .parity = 1}},
        {"a name of 5000 characters is cut at 40", line(10, longName), Want{std::string(40, 'N')}},
        {"a long location is cut with the name", line(11, std::string(100, 'L')),
         Want{"JOHN SMITH:" + std::string(29, 'L')}},
        {"escape sequences in the name and location are taken out",
         [](Lines& l) {
             // Just the escape byte goes; the printable "[2J" after it stays in the expected name.
             l[9] = "JOHN\x1b[2J SMITH";
             // The literal is split after \x07 because the F of FIELD is a hex digit and would be
             // taken into the escape.
             l[10] = "SPRING\x1b]0;owned\x07" "FIELD\x7f\t";
         },
         Want{"JOHN[2J SMITH:SPRING]0;ownedFIELD"}},
        {"a CR in the middle of a line is taken out too", line(10, "JOHN\rSMITH"), Want{"JOHNSMITH:SPRINGFIELD"}},
        {"minutes of 0", line(19, "0"), Want{.userName = kJohn, .minutes = 0}},
    };
    for (const DropCase& c : cases) {
        // Built anew for each case, so one case's change can't leak into the next.
        Lines lines = test::typicalDoorSys();
        if (c.change) c.change(lines);
        check(c, readDoorSys(textOf(lines, c.end, c.finalEnd)));
    }
}

TEST(DoorSys, RefusesWhatItCannotUseWithItsMessage) {
    // Numbers beyond 16 bits are chosen to look valid if they wrapped: 65537 would become port 1
    // and 65543 would become 7 data bits. A missing line reads as empty, hence the two spaces in
    // the message for 18 lines. An empty file fails at the port, before its other missing lines
    // matter.
    const DropCase cases[] = {
        {"COM5", line(1, "COM5:"), std::nullopt, "MAIN - COM5 is an invalid port"},
        {"a port that is no number reads as 0, and 0 not written is no local logon", line(1, "LOCAL"), std::nullopt,
         "MAIN - COM0 is an invalid port"},
        {"a port beyond 16 bits", line(1, "COM65537:"), std::nullopt, "MAIN - COM65537 is an invalid port"},
        {"9 data bits", line(3, "9"), std::nullopt, "MAIN - 9 is an invalid data bits setting"},
        {"data bits beyond 16 bits do not wrap to 7", line(3, "65543"), std::nullopt,
         "MAIN - 65543 is an invalid data bits setting"},
        {"a node that is no number", line(4, "x"), std::nullopt, "MAIN - x is an invalid node number"},
        {"a node beyond 16 bits", line(4, "65536"), std::nullopt, "MAIN - 65536 is an invalid node number"},
        {"a speed the port has not", line(5, "14400"), std::nullopt, "MAIN - 14400 is an invalid baud rate"},
        {"a speed that is a flag", line(5, "Y"), std::nullopt, "MAIN - Y is an invalid baud rate"},
        {"COM0: with a speed that is no number", [](Lines& l) { l[0] = "COM0:"; l[4] = "fast"; }, std::nullopt,
         "MAIN - fast is an invalid baud rate"},
        {"COM0: with a negative speed", [](Lines& l) { l[0] = "COM0:"; l[4] = "-1"; }, std::nullopt,
         "MAIN - -1 is an invalid baud rate"},
        {"a speed of 5000 characters is shown up to 200", line(5, std::string(5000, '9')), std::nullopt,
         "MAIN - " + std::string(200, '9') + " is an invalid baud rate"},
        {"minutes that are no number", line(19, "lots"), std::nullopt, "MAIN - lots is an invalid time"},
        {"minutes beyond 16 bits", line(19, "99999"), std::nullopt, "MAIN - 99999 is an invalid time"},
        {"a file of 18 lines", [](Lines& l) { l.resize(18); }, std::nullopt, "MAIN -  is an invalid time"},
        {"an empty file", [](Lines& l) { l.clear(); }, std::nullopt, "MAIN - COM0 is an invalid port"},
    };
    for (const DropCase& c : cases) {
        Lines lines = test::typicalDoorSys();
        c.change(lines);
        check(c, readDoorSys(textOf(lines)));
    }
}

TEST(DoorSys, TracesEachStepUpToARefusal) {
    // The trace shows the name padded to 40 columns: `kJohn` has 22 characters, so 18 spaces
    // follow. A longer `kJohn` than 40 would make the subtraction wrap.
    const std::string name = kJohn + std::string(40 - kJohn.size(), ' ');
    EXPECT_EQ(readDoorSys(textOf(test::typicalDoorSys())).traces,
              (std::vector<std::string>{"User name is " + name, "using COM2", "Data bits = 8", "Node number = 1"}));
    Lines lines = test::typicalDoorSys();
    lines[2] = "6";
    EXPECT_EQ(readDoorSys(textOf(lines)).traces, (std::vector<std::string>{"User name is " + name, "using COM2"}));
}

// A refused file still tells the node it names, as far as it was read, for the session log.
TEST(DropFiles, ARefusalKeepsTheNodeReadSoFar) {
    Lines doorSys = test::typicalDoorSys();
    doorSys[3] = "7";
    // The speed is checked after the node, so this refusal comes once 7 has been read.
    doorSys[4] = "14400";
    const DropFileReading refusedAtTheSpeed = readDoorSys(textOf(doorSys));
    EXPECT_FALSE(refusedAtTheSpeed.settings);
    EXPECT_EQ(refusedAtTheSpeed.node, 7);
    doorSys[2] = "9";
    EXPECT_EQ(readDoorSys(textOf(doorSys)).node, 0) << "the data bits come before the node";

    Lines door32Sys = test::typicalDoor32Sys(2, 5);
    door32Sys[10] = "12";
    EXPECT_EQ(readDoor32Sys(textOf(door32Sys)).node, 12);
    door32Sys[8] = "lots";
    EXPECT_EQ(readDoor32Sys(textOf(door32Sys)).node, 0) << "the node is the last line";
}

TEST(Door32Sys, ReadsEachCommTypeAndSpeed) {
    const std::string john = "JOHN SMITH";
    // The handle matters for telnet and serial: negative values become -1, as -7 does. For local
    // logons it is ignored, so even "none" passes.
    const DropCase cases[] = {
        {"telnet on an inherited socket", nullptr,
         Want{.userName = john, .port = 1, .line = {Kind::Telnet, 5}}},
        {"line feeds only, no end after the last line", nullptr,
         Want{.userName = john, .port = 1, .line = {Kind::Telnet, 5}}, "", "\n", false},
        {"local: standard input and output, the handle not read", [](Lines& l) { l[0] = "0"; l[1] = "none"; },
         Want{.userName = john, .port = 1, .line = {Kind::StandardIo}}},
        {"serial", line(1, "1"), Want{.userName = john, .port = 1, .line = {Kind::Serial, 5}}},
        {"speed 0: a line without a speed", line(3, "0"),
         Want{.userName = john, .port = 1, .baud = 0, .line = {Kind::Telnet, 5}}},
        {"115200", line(3, "115200"), Want{.userName = john, .port = 1, .baud = 1152, .line = {Kind::Telnet, 5}}},
        {"node 250", line(11, "250"), Want{.userName = john, .port = 1, .node = 250, .line = {Kind::Telnet, 5}}},
        {"the real name names the caller, cut at 40", line(6, std::string(60, 'R')),
         Want{.userName = std::string(40, 'R'), .port = 1, .line = {Kind::Telnet, 5}}},
        {"control characters in the name are taken out", line(6, "JOHN\x1b[31m SMITH"),
         Want{.userName = "JOHN[31m SMITH", .port = 1, .line = {Kind::Telnet, 5}}},
        {"minutes", line(9, "45"), Want{.userName = john, .port = 1, .minutes = 45, .line = {Kind::Telnet, 5}}},
        {"ENiGMA's telnet with handle -1 at 115200", [](Lines& l) { l[1] = "-1"; l[2] = "115200"; },
         Want{.userName = john, .port = 1, .baud = 1152, .line = {Kind::Telnet, -1}}},
        {"any negative handle is none", line(2, "-7"), Want{.userName = john, .port = 1, .line = {Kind::Telnet, -1}}},
        {"serial with handle -1", [](Lines& l) { l[0] = "1"; l[1] = "-1"; },
         Want{.userName = john, .port = 1, .line = {Kind::Serial, -1}}},
        {"Synchronet's Standard I/O: local with handle -1", [](Lines& l) { l[0] = "0"; l[1] = "-1"; },
         Want{.userName = john, .port = 1, .line = {Kind::StandardIo}}},
    };
    for (const DropCase& c : cases) {
        // Comm type 2 is telnet and 5 is the inherited handle, which the expected lines repeat.
        Lines lines = test::typicalDoor32Sys(2, 5);
        if (c.change) c.change(lines);
        check(c, readDoor32Sys(textOf(lines, c.end, c.finalEnd)));
    }
}

TEST(Door32Sys, RefusesWhatItCannotUseWithItsMessage) {
    // A name of spaces counts as missing. The sysop's name is refused here because the typical
    // file is a telnet logon. Minutes of 40000 exceed 32767, the signed 16-bit limit.
    const DropCase cases[] = {
        {"comm type 3", line(1, "3"), std::nullopt, "MAIN - 3 is an invalid comm type"},
        {"a comm type that is no number", line(1, "telnet"), std::nullopt, "MAIN - telnet is an invalid comm type"},
        {"a handle that is no number", line(2, "socket"), std::nullopt, "MAIN - socket is an invalid comm handle"},
        {"a handle beyond a descriptor's range", line(2, "99999999999"), std::nullopt,
         "MAIN - 99999999999 is an invalid comm handle"},
        {"a speed the port has not", line(3, "33600"), std::nullopt, "MAIN - 33600 is an invalid baud rate"},
        {"no real name", line(6, "   "), std::nullopt, "MAIN - DOOR32.SYS gives no real name on line 6"},
        {"the local sysop's name", line(6, "Vandara_Sysop"), std::nullopt,
         "MAIN - Vandara_Sysop is a valid name for local logon only"},
        {"minutes beyond 16 bits", line(9, "40000"), std::nullopt, "MAIN - 40000 is an invalid time"},
        {"a file without its node line", [](Lines& l) { l.resize(10); }, std::nullopt,
         "MAIN -  is an invalid node number"},
    };
    for (const DropCase& c : cases) {
        Lines lines = test::typicalDoor32Sys(2, 5);
        c.change(lines);
        check(c, readDoor32Sys(textOf(lines)));
    }
}

// The file is looked for where the BBS puts it and read whole before anything of it is used; one
// that cannot be read is refused with its name as found (the bare name in the working directory).
TEST(DropFile, IsFoundWhereTheBbsPutsItOrRefusedWithItsMessage) {
    namespace fs = std::filesystem;
    // Places nothing, for cases where the search must come up empty and the message carries the
    // name asked for.
    const auto none = [](const fs::path&) {};
    const auto typical = [](const char* name) {
        return [=](const fs::path& dir) { test::writeDropFile(dir / name, test::typicalDoorSys()); };
    };
    // `place` sets up the directory, `argument` is what the search is given, and an empty `error`
    // selects the success branch. The FIFO case also shows that reading doesn't block, since an
    // ordinary open for reading would wait for a writer.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> place;
        std::string argument;
        std::string error{};  // empty: read, with the caller's name `name`
        std::string name = kJohn;
    } cases[] = {
        {"DOOR.SYS in the working directory", typical("DOOR.SYS"), ""},
        {"door.sys in lower case in a directory named", typical("node1/door.sys"), "node1"},
        {"DOOR32.SYS wins over DOOR.SYS beside it",
         [](const fs::path& dir) {
             // Both files are valid but name the caller differently, so the expected "JOHN SMITH"
             // without a location proves that DOOR32.SYS was read.
             test::writeDropFile(dir / "door.sys", test::typicalDoorSys());
             test::writeDropFile(dir / "door32.sys", test::typicalDoor32Sys(0, 0));
         },
         "", "", "JOHN SMITH"},
        {"none in the working directory", none, "", "MAIN - Error opening DOOR.SYS: FILE NOT FOUND"},
        {"a named file that is missing", none, "node7/door.sys", "MAIN - Error opening node7/door.sys: FILE NOT FOUND"},
        {"a path holding /local is a path", none, "/usr/local/sbbs/node1/door.sys",
         "MAIN - Error opening /usr/local/sbbs/node1/door.sys: FILE NOT FOUND"},
        {"a path holding /todaybull is a path", none, "/bbs/todaybull/door.sys",
         "MAIN - Error opening /bbs/todaybull/door.sys: FILE NOT FOUND"},
        {"a drop file that never ends", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "DOOR.SYS"); }, "",
         "MAIN - Error opening DOOR.SYS: NOT A REGULAR FILE"},
        {"a FIFO nobody writes", [](const fs::path& d) { mkfifo((d / "door.sys").c_str(), 0600); }, "",
         "MAIN - Error opening door.sys: NOT A REGULAR FILE"},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "DOOR.SYS"); }, "",
         "MAIN - Error opening DOOR.SYS: NOT A REGULAR FILE"},
        {"ten megabytes",
         [](const fs::path& d) {
             Lines lines = test::typicalDoorSys();
             // The name would otherwise just be cut at 40, so the refusal must come from the
             // file's size.
             lines[9] = std::string(10'000'000, 'J');
             test::writeDoorSys(d, lines);
         },
         "", "MAIN - Error opening DOOR.SYS: FILE TOO LARGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDirectory dir;
        // The cases with an empty argument search the working directory, so the fresh directory is
        // entered before the file is placed and looked for.
        dir.enter();
        c.place(dir.path());
        const DropFileReading got = readDropFile(findDropFile(c.argument));
        if (c.error.empty()) {
            // Unlike in `check`, a failure here ends the whole test, and later cases don't run.
            ASSERT_TRUE(got.settings) << got.error;
            EXPECT_EQ(got.settings->userName, c.name);
        } else {
            EXPECT_FALSE(got.settings);
            EXPECT_EQ(got.error, c.error);
        }
    }
}

}  // namespace
}  // namespace vandara
