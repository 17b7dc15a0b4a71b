// The session log after each kind of run and each way a session ends: its lines in order, each
// with the node and process that wrote it.
#include "caller_session_fixture.h"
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
    void intoTheCalendar(std::vector<std::string> minutes = {}) {
        storeUser({});
        if (!minutes.empty()) doorSys[18] = minutes.front();
        start();
        ASSERT_TRUE(receives(dialogue::opening + dialogue::reconfigure));
        type("n\r");
    }
    Texts logged() { return logTexts(dir.path(), 1, door->pid()); }
    std::string started() const {
        return "caller session start: caller \"" + kName + "\", drop file " +
               (fs::canonical(dir.path()) / "DOOR.SYS").string() + " (DOOR.SYS), line " +
               door->caller().slavePath();
    }
};

TEST_F(SessionLog, ACallerWhoLeaves) {
    intoTheCalendar();
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    leaveTheCalendar();
    expectEndedThroughDone();
    EXPECT_EQ(logged(), (Texts{started(), kNewItems, "session end: caller left"}));
}

TEST_F(SessionLog, ACarrierLoss) {
    intoTheCalendar();
    ASSERT_TRUE(callerSees(2, 44, "DECEMBER 2026"));
    door->caller().hangUp();
    expectEndedThroughDone();
    EXPECT_EQ(logged(), (Texts{started(), kNewItems, "session end: carrier lost"}));
}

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

TEST(SessionLogOfARun, AFatalErrorWithItsWholeMessage) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    auto lines = typicalDoorSys();
    lines[2] = "65543";
    writeDoorSys(dir.path(), lines);
    const ProgramRun run = runProgram(dir.path(), {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(logTexts(dir.path(), 0), (Texts{"fatal error: MAIN - 65543 is an invalid data bits setting",
                                             "bulletin new items: nothing new, no file written",
                                             "session end: fatal error"}));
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
    EXPECT_FALSE(fs::exists(dir.path() / "VANDARA.LOG"));
}

}  // namespace
}  // namespace vandara::test
