// Starting the real programs: --help and --version, a caller's line that cannot be opened, a local
// console that cannot draw, and a request to end that comes while the start-up waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/install.h"
#include "support/door_process.h"
#include "support/program_run.h"
#include "support/temp_directory.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The closing text of a caller's run on standard output, each row ended with \n\r. A run that goes
// well prints this alone, one that cannot open its line prints its error first. The /LOCAL runs
// below end without it.
const std::string kCallerClosing = "Session Over\n\n\rGenerating Bulletin\n\n\rProgram Completed Normally\n\r";

// Changes only the program to run. Options left at their defaults run the door itself, as the {}
// entries in the next test rely on.
ProgramOptions setupProgram() {
    ProgramOptions options;
    options.program = VANDARA_SETUP_BINARY;
    return options;
}

TEST(Launch, HelpAndVersionOfBothProgramsPrintAndEnd) {
    TempDirectory dir;
    const struct {
        ProgramOptions options;
        std::string argument, startsWith;
    } cases[] = {
        {{}, "--help", "usage: vandara [DROPFILE | DIRECTORY]"},
        {{}, "-h", "usage: vandara [DROPFILE | DIRECTORY]"},
        {{}, "--version", "vandara " VANDARA_VERSION "\n"},
        {setupProgram(), "--help", "usage: vandara-setup DIR"},
        {setupProgram(), "--version", "vandara-setup " VANDARA_VERSION "\n"},
    };
    for (const auto& c : cases) {
        // All five runs share one directory, which is looked at once after the loop, so a file
        // left by any of them fails the test.
        const ProgramRun run = runProgram(dir.path(), {c.argument}, c.options);
        EXPECT_EQ(run.status, 0) << c.argument;
        // Only the start is compared, so the rest of the help text may change freely. The version
        // strings include their newline, so anything appended to the version number would fail.
        EXPECT_EQ(run.out.substr(0, c.startsWith.size()), c.startsWith) << run.out;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "neither program made a file";
}

TEST(Launch, AnArgumentThatIsNoOptionIsRefusedAndMakesNothing) {
    TempDirectory dir;
    // A misspelt switch must stop the program with status 2 and not pass for a drop file or
    // directory name. For the setup program, whose argument is a directory to fill, that would
    // leave a directory called --hepl behind.
    const ProgramRun door = runProgram(dir.path(), {"--lokal"});
    EXPECT_EQ(door.status, 2);
    EXPECT_EQ(door.err, "vandara: unknown option --lokal\nTry vandara --help.\n");
    const ProgramRun setup = runProgram(dir.path(), {"--hepl"}, setupProgram());
    EXPECT_EQ(setup.status, 2);
    EXPECT_EQ(setup.err.substr(0, 36), "vandara-setup: unknown option --hepl") << setup.err;
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no directory named after an option";
}

// A port of 127.0.0.1 nobody listens on.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still zero from the initialiser, so the kernel picks a free port, and
    // getsockname reads back which. The socket is closed without ever listening, which is why a
    // connection to that port is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // The port is held in network byte order and the callers print it in decimal. Port 8080 is
    // stored as the bytes 1F 90, which a little-endian machine would read as 36895 without the
    // conversion.
    return ntohs(address.sin_port);
}

TEST(Launch, ALineThatCannotBeOpenedIsAFatalErrorNamingIt) {
    // Asked for once, because the same number has to stand in the argument and in the expected
    // message.
    const std::string port = std::to_string(closedPort());
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {"a descriptor the BBS did not hand over", {{"VANDARA_COM2", "fd:999"}}, {},
         "MAIN - Line fd:999: descriptor 999: Bad file descriptor"},
        {"a device that is not there", {{"VANDARA_COM2", "/dev/vandara-nosuch"}}, {},
         "MAIN - Line /dev/vandara-nosuch: cannot open /dev/vandara-nosuch: No such file or directory"},
        {"a connection that is refused", {}, {"--line=connect:127.0.0.1:" + port},
         "MAIN - Line connect:127.0.0.1:" + port + ": cannot connect: Connection refused"},
        {"a setting with an unknown option", {{"VANDARA_COM2", "stdio,telnett"}}, {},
         "MAIN - Line stdio,telnett: unknown line option \"telnett\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, so that the log searched below can only hold this run's
        // error.
        TempDirectory dir;
        ASSERT_FALSE(installDataFiles(dir.path()));
        // This drop file puts the caller on COM2, so VANDARA_COM2 is the variable that names the
        // line in the cases without --line.
        writeDoorSys(dir.path(), typicalDoorSys());
        ProgramOptions options;
        options.environment = c.environment;
        const ProgramRun run = runProgram(dir.path(), c.arguments, options);
        EXPECT_EQ(run.status, 1);
        // The caller gets at most 80 characters of the message. The missing device's message has
        // 91 and is cut after "No such file o"; substr leaves shorter ones whole.
        EXPECT_EQ(run.out, c.message.substr(0, 80) + "\n\r" + kCallerClosing) << run.err;
        std::ifstream log(dir.path() / "VANDARA.LOG");
        const std::string logged((std::istreambuf_iterator<char>(log)), {});
        // The newline in the searched text matters: a message cut short in the log would not be
        // followed by it at this point.
        EXPECT_NE(logged.find("fatal error: " + c.message + "\n"), std::string::npos) << "the log keeps all of it";
    }
}

TEST(Launch, ALocalSessionOnATerminalThatCannotDrawEndsWithItsReason) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    const std::string start = "MAIN - The local console cannot show the screen: ";

    ProgramOptions noTerminal;
    noTerminal.environment = {{"VANDARA_CONSOLE", ""}};
    const ProgramRun run = runProgram(dir.path(), {"/LOCAL"}, noTerminal);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, start + "there is no terminal to draw on\n\r");

    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        std::vector<std::string> unset;
        std::string reason;
    } cases[] = {
        {"TERM=dumb", {{"TERM", "dumb"}}, {}, "TERM=dumb cannot place the cursor"},
        {"no TERM", {}, {"TERM"}, "TERM is not set"},
        {"an unknown TERM", {{"TERM", "vandara-nosuch"}}, {}, "TERM=vandara-nosuch is not a terminal type known here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DoorOptions options;
        options.arguments = {"/LOCAL"};
        options.environment = c.environment;
        options.unset = c.unset;
        // These cases need a real terminal with a faulty TERM, so the door runs as a DoorProcess.
        // The data files are installed once for all of them, since only the status and the output
        // are checked.
        DoorProcess door(dir.path(), options);
        const std::optional<int> status = door.waitForExit(20s);
        // The optional is empty when the door is still running after 20 seconds, so this has to
        // stop the test before the status is read.
        ASSERT_TRUE(status) << "the door kept running with a blank screen";
        EXPECT_EQ(*status, 1);
        // Unlike a caller's message, this one is not cut to 80 characters: the unknown TERM case
        // expects all 102 of them before the line end.
        EXPECT_EQ(door.standardOutput(), start + c.reason + "\n\r");
    }
}

// A DOOR32.SYS handle that names no line leaves the caller on the port's own line: standard input
// and output, unless VANDARA_COM1 names another; --line names it over both.
TEST(Launch, ADoor32SysHandleThatNamesNoLineLeavesThePortsOwn) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    writeDropFile(dir.path() / "DOOR32.SYS", typicalDoor32Sys(2, -1));
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string line;
    } cases[] = {
        {{}, {}, "stdio"},
        {{}, {{"VANDARA_COM1", "none"}}, "none"},
        {{"--line=none"}, {{"VANDARA_COM1", "stdio,cp437"}}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The directory is shared and the last two cases both expect "none". With the second run's
        // log still there, its note about the handle would be found in the third, where none may
        // be. On the first round there is nothing to remove, which fs::remove accepts.
        fs::remove(dir.path() / "VANDARA.LOG");
        ProgramOptions options;
        options.environment = c.environment;
        EXPECT_EQ(runProgram(dir.path(), c.arguments, options).status, 0);
        const std::string log = fileContents(dir.path() / "VANDARA.LOG");
        const bool noted = log.find("DOOR32.SYS handle -1 is none: the caller is on the port's line \"" + c.line + "\"\n") !=
                           std::string::npos;
        // The note belongs only to runs where the port's own line was fallen back on. With --line
        // given, as in the third case, it must be absent.
        EXPECT_EQ(noted, c.arguments.empty()) << log;
        EXPECT_NE(log.find(": caller session start: caller \"JOHN SMITH\", DOOR32.SYS, line \"" + c.line + "\"\n"),
                  std::string::npos)
            << log;
    }
}

// A local session on a terminal, ended by SIGTERM: nothing is written, and the status is 0.
TEST(Launch, ALocalSessionEndedBySigtermWritesNothing) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    DoorOptions options;
    options.arguments = {"/LOCAL"};
    DoorProcess door(dir.path(), options);
    const auto started = [&] {
        return fileContents(dir.path() / "VANDARA.LOG").find("local session start") != std::string::npos;
    };
    // The signal must wait for this log entry; sent sooner, it would end the start-up and not a
    // running session.
    ASSERT_TRUE(door.waitFor(started)) << door.standardOutput();
    door.terminate();
    const std::optional<int> status = door.waitForExit(20s);
    ASSERT_TRUE(status) << "the door did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(door.standardOutput(), "");
}

// The BBS's drop file is only read: every opening of it closes without a write.
TEST(Launch, TheDropFileIsOpenedForReadingOnly) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    writeDoorSys(dir.path(), typicalDoorSys());
    // Non-blocking, so that the read loop below ends once the queued events are used up and does
    // not wait for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is added after the test has written DOOR.SYS, so its own writing is not counted,
    // and before the door starts, so no opening is missed.
    ASSERT_GE(inotify_add_watch(watch, (dir.path() / "DOOR.SYS").c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY), 0);
    ProgramOptions options;
    options.environment = {{"VANDARA_COM2", "none"}};
    EXPECT_EQ(runProgram(dir.path(), {}, options).status, 0);
    int opened = 0, closedReading = 0, written = 0;
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opened += (event->mask & IN_OPEN) != 0;
            closedReading += (event->mask & IN_CLOSE_NOWRITE) != 0;
            // A descriptor opened for writing reports IN_CLOSE_WRITE when closed even if nothing
            // was written, so a needless read-write opening counts here too.
            written += (event->mask & (IN_CLOSE_WRITE | IN_MODIFY)) != 0;
            // One read can return several events, each a fixed header followed by len bytes of
            // name. Stepping by the header alone would land inside a name whenever there is one.
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_GE(opened, 1);
    EXPECT_EQ(closedReading, opened);
    EXPECT_EQ(written, 0);
}

// A BBS that starts its doors in the node's directory: the data are elsewhere, the drop file here.
TEST(Launch, TheDataDirectoryMayBeNamedAndTheDropFileIsFoundFromWhereTheDoorStarted) {
    TempDirectory data, node;
    ASSERT_FALSE(installDataFiles(data.path()));
    writeDropFile(node.path() / "door.sys", typicalDoorSys());
    ProgramOptions options;
    options.environment = {{"VANDARA_COM2", "none"}};
    // The drop file is given by a relative name, which must be resolved against the node's
    // directory and not against the one named by --data.
    const ProgramRun run = runProgram(node.path(), {"--data=" + data.path().string(), "door.sys"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, kCallerClosing);
    std::ifstream log(data.path() / "VANDARA.LOG");
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    // The log holds the resolved path, so the expected one goes through canonical as well;
    // otherwise a temporary directory reached by a symbolic link would not match.
    EXPECT_NE(logged.find("drop file \"" + (fs::canonical(node.path()) / "door.sys").string() + "\": "), std::string::npos)
        << logged;
    EXPECT_FALSE(fs::exists(node.path() / "VANDARA.LOG")) << "nothing is written where the door started";

    const ProgramRun missing = runProgram(node.path(), {"--data=" + (data.path() / "nosuch").string()});
    // A data directory that cannot be used gives status 1, where an unknown option gives 2. Only
    // the first 39 characters are compared, up to the path.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.substr(0, 39), "vandara: cannot use the data directory ") << missing.err;
}

// Another program holds CONTROL.DAT locked: the door waits for it at start-up, but not past a
// request to end. Had it waited, it would have ended on the lock with its own message.
TEST(Launch, SigtermEndsAStartUpThatWaitsForALockedFile) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    writeDoorSys(dir.path(), typicalDoorSys());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "CONTROL.DAT").c_str(), &holder), SQLITE_OK);
    // In exclusive locking mode SQLite keeps the file lock after COMMIT, until the connection is
    // closed. The file is therefore locked for the whole run although no transaction is open.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT; SELECT count(*) FROM sqlite_master;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ProgramOptions options;
    options.environment = {{"VANDARA_COM2", "none"}};
    // The signal is sent once the door has CONTROL.DAT open, that is, when it has come as far as
    // the locked file.
    options.terminateWhen = [&](pid_t door) { return hasOpen(door, dir.path() / "CONTROL.DAT"); };
    const ProgramRun run = runProgram(dir.path(), {}, options);
    // Released only after the run is over, so the door cannot have ended by getting the lock.
    sqlite3_close(holder);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("LOCKED"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vandara::test
