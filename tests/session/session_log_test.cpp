// The session log after each kind of run and each way a session ends: its lines in order, each
// with the node and process that wrote it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "caller_session_fixture.h"
#include "support/ordinary_user.h"
#include "support/session_log_reader.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> logTexts(const fs::path& dir, int node, std::optional<pid_t> pid = std::nullopt) {
    return loggedTexts(dir / "VANDARA.LOG", node, pid);
}

using Texts = std::vector<std::string>;
const std::string kNewItems = "bulletin new items: newcal.asc, newcal.ans";

class SessionLog : public CallerSession {
protected:
    // A caller who signed on before, now in the month view.
    void intoTheCalendar(std::vector<std::string> minutes = {}, DoorOptions options = {}) {
        storeUser({});
        if (!minutes.empty()) doorSys[18] = minutes.front();
        start(std::move(options));
        ASSERT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
        type("n\r");
    }
    Texts logged() { return logTexts(dir.path(), 1, door->pid()); }
    std::string started(const std::string& line) const {
        return "caller session start: caller \"" + kName + "\", DOOR.SYS, line \"" + line + "\"";
    }
    std::string started() const { return started(door->caller().slavePath()); }
};

TEST_F(SessionLog, ACallerWhoLeaves) {
    intoTheCalendar();
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    leaveTheCalendar();
    expectEndedThroughDone();
    EXPECT_EQ(logged(), (Texts{started(), kNewItems, "session end: caller left"}));
    const std::string dropFile = (fs::canonical(dir.path()) / "DOOR.SYS").string();
    for (const LogLine& l : readSessionLog(dir.path() / "VANDARA.LOG"))
        EXPECT_EQ(l.dropFile, dropFile) << "every line of the session names its drop file: " << l.text;
}

// However the caller's line goes down, its end is "carrier lost: " and the cause, in the same words
// on every kind of line.
struct HangUp {
    const char* name;
    CallerLine line;
    bool bySignal;  // SIGHUP to the door, else the caller's side closed
    std::string end;
};
void PrintTo(const HangUp& h, std::ostream* os) { *os << h.name; }
const HangUp kHangUps[] = {
    {"APtyThatHangsUp", CallerLine::ComSetting, false, "session end: carrier lost: line closed"},
    {"ASocketClosed", CallerLine::Socket, false, "session end: carrier lost: line closed"},
    // The pty is the door's controlling terminal: its hang-up sends the signal.
    {"StandardIoThatHangsUp", CallerLine::Stdio, false, "session end: carrier lost: hang-up signal"},
    {"AHangUpSignal", CallerLine::ComSetting, true, "session end: carrier lost: hang-up signal"},
    {"AHangUpSignalOnASocket", CallerLine::Socket, true, "session end: carrier lost: hang-up signal"},
};

class CarrierLoss : public SessionLog, public ::testing::WithParamInterface<HangUp> {};

TEST_P(CarrierLoss, IsLoggedWithItsCause) {
    const HangUp& h = GetParam();
    DoorOptions options;
    options.callerLine = h.line;
    if (h.line == CallerLine::Socket) options.environment = {{"VANDARA_COM2", "fd:" + std::to_string(options.socketFd)}};
    intoTheCalendar({}, options);
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    if (h.bySignal)
        kill(door->pid(), SIGHUP);
    else
        door->caller().hangUp();
    const std::optional<int> status = door->waitForExit(20s);
    ASSERT_TRUE(status) << "the door did not end";
    EXPECT_EQ(*status, 0) << door->standardError();
    const Texts texts = logged();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), h.end);
}

INSTANTIATE_TEST_SUITE_P(Lines, CarrierLoss, ::testing::ValuesIn(kHangUps),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SessionLog, TimeRunningOut) {
    intoTheCalendar({"0"});
    expectEndedThroughDone();
    EXPECT_EQ(logged(), (Texts{started(), kNewItems, "session end: time up"}));
}

TEST_F(SessionLog, ASignal) {
    intoTheCalendar();
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    door->terminate();
    expectEndedThroughDone();
    EXPECT_EQ(logged(), (Texts{started(), kNewItems, "session end: signal SIGTERM"}));
}

// A drop file refused at start-up: every line names it, and the node as far as the file told it
// (DOOR.SYS has its data bits before the node, its speed after).
TEST(SessionLogOfARun, ARefusedDropFileWithItsPathAndTheNodeReadSoFar) {
    const struct {
        const char* what;
        size_t line;
        std::string text;
        int node;
        std::string fatal;
    } cases[] = {
        {"data bits beyond 16 bits", 3, "65543", 0, "fatal error: MAIN - 65543 is an invalid data bits setting"},
        {"a speed the port has not", 5, "14400", 7, "fatal error: MAIN - 14400 is an invalid baud rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        ASSERT_FALSE(installDataFiles(dir.path()));
        auto lines = typicalDoorSys();
        lines[3] = "7";
        lines[c.line - 1] = c.text;
        writeDoorSys(dir.path(), lines);
        const ProgramRun run = runProgram(dir.path(), {});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(logTexts(dir.path(), c.node),
                  (Texts{c.fatal, "bulletin new items: nothing new, no file written", "session end: fatal error"}));
        for (const LogLine& l : readSessionLog(dir.path() / "VANDARA.LOG"))
            EXPECT_EQ(l.dropFile, (fs::canonical(dir.path()) / "DOOR.SYS").string()) << l.text;
    }
}

TEST(SessionLogOfARun, ABulletinRunAndAKeyRebuild) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    ASSERT_EQ(std::system(("sqlite3 '" + (dir.path() / "CAL.DAT").string() +
                           "' \"SELECT 'DROP INDEX \\\"' || name || '\\\";' FROM sqlite_master WHERE type='index' AND "
                           "name NOT LIKE 'sqlite%'\" | sqlite3 '" +
                           (dir.path() / "CAL.DAT").string() + "'")
                              .c_str()),
              0);
    const ProgramRun run = runProgram(dir.path(), {"/TODAYBULL/TOMORROWBULL"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(logTexts(dir.path(), 0),
              (Texts{"key rebuild: CAL.DAT", "bulletin run start: today tomorrow",
                     "bulletin today: todaycal.asc, todaycal.ans", "bulletin tomorrow: tmrwcal.asc, tmrwcal.ans",
                     "session end: bulletin run done"}));
}

TEST(SessionLogOfARun, TheSettingNamesAnotherFileOrStandardError) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    ProgramOptions options;
    options.environment = {{"VANDARA_LOG", "stderr"}};
    const ProgramRun toStderr = runProgram(dir.path(), {"/TODAYBULL"}, options);
    EXPECT_NE(toStderr.err.find(": session end: bulletin run done\n"), std::string::npos) << toStderr.err;
    options.environment = {{"VANDARA_LOG", (dir.path() / "elsewhere.log").string()}};
    runProgram(dir.path(), {"/TODAYBULL"}, options);
    EXPECT_TRUE(fs::exists(dir.path() / "elsewhere.log"));
    EXPECT_EQ(fileContents(dir.path() / "VANDARA.LOG"), "");
}

// A board shared by users of one group: the sysop's run as root, then a caller's session as the
// BBS's user. Both lines are in the log, whether vandara-setup made it or the first run makes it
// anew after the sysop moved it away.
TEST(SessionLogOfARun, RootsRunAndTheBbsUsersSessionBothWriteIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as root and then as another user";
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "moved away after the set-up" : "as vandara-setup made it");
        ReachableDirectory top;
        const fs::path dir = top.path() / "vandara";
        fs::create_directory(dir);
        ASSERT_EQ(::chown(dir.c_str(), 0, ordinaryGid()), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
        ASSERT_FALSE(installDataFiles(dir));
        if (rotated) fs::rename(dir / "VANDARA.LOG", dir / "VANDARA.LOG.1");
        const mode_t umask = ::umask(022);
        const ProgramRun bulletins = runProgram(dir, {"/TODAYBULL"});
        ::umask(umask);
        EXPECT_EQ(bulletins.status, 0) << bulletins.out << bulletins.err;
        writeDoorSys(dir, typicalDoorSys());
        ::chown((dir / "DOOR.SYS").c_str(), ordinaryUid(), ordinaryGid());
        ProgramOptions asTheBbs;
        asTheBbs.unprivileged = true;
        asTheBbs.environment = {{"VANDARA_COM2", "none"}};
        const ProgramRun session = runProgram(dir, {}, asTheBbs);
        EXPECT_EQ(session.status, 0) << session.out << session.err;
        EXPECT_EQ(session.err, "") << "the log took every line";
        EXPECT_EQ(logTexts(dir, 0).front(), "bulletin run start: today");
        const Texts caller = logTexts(dir, 1);
        ASSERT_FALSE(caller.empty());
        EXPECT_EQ(caller.front(), "caller session start: caller \"" + kName + "\", DOOR.SYS, line \"none\"");
        EXPECT_EQ(caller.back(), "session end: carrier lost: no line");
    }
}

// A log that cannot be written stops nothing, and is not passed over in silence: its first line
// that fails is told on standard error, once; a fatal error tells it with its message.
TEST(SessionLogOfARun, ALogThatCannotBeWrittenIsToldOnceAndWithAFatalError) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    const fs::path log = dir.path() / "logs";
    fs::create_directory(log);  // a directory where the file should be
    ProgramOptions options;
    options.environment = {{"VANDARA_LOG", log.string()}};
    const std::string problem = "the session log " + log.string() + " cannot be written: Is a directory";
    const ProgramRun bulletins = runProgram(dir.path(), {"/TODAYBULL/TOMORROWBULL"}, options);
    EXPECT_EQ(bulletins.status, 0);
    EXPECT_EQ(bulletins.err, "vandara: " + problem + "\n") << "five lines, one note";

    auto lines = typicalDoorSys();
    lines[2] = "9";
    writeDoorSys(dir.path(), lines);
    const ProgramRun refused = runProgram(dir.path(), {}, options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "MAIN - 9 is an invalid data bits setting\n\r" + problem +
                               "\n\rSession Over\n\n\rGenerating Bulletin\n\n\rProgram Completed Normally\n\r");
    EXPECT_EQ(refused.err, "vandara: " + problem + "\n");
}

}  // namespace
}  // namespace vandara::test
