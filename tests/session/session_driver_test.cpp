// The session driver: the caller's identity and the debug traces, the local sysop's user record,
// rebuilding a file's keys at start-up, and OKAY.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "context/globals.h"
#include "context/yes_or_no.h"
#include "control/control.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "forms/colors.h"
#include "forms/keyboard.h"
#include "platform/command_tail.h"
#include "platform/text_screen.h"
#include "session/program_frame.h"
#include "support/program_run.h"
#include "support/scripted_session.h"
#include "support/temp_directory.h"
#include "values/strings.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SessionDriver, TheCallersNameAndTheStartUpTraces) {
    struct Case {
        std::string line10, line11, name;
    };
    const Case cases[] = {
        {"JOHN SMITH", "SPRINGFIELD", "JOHN SMITH:SPRINGFIELD"},
        {"BARTHOLOMEW HUMPERDINCK  ", "NORTH SPRINGFIELD", "BARTHOLOMEW HUMPERDINCK:NORTH SPRINGFIEL"},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        ASSERT_FALSE(installDataFiles(dir.path()));
        auto lines = typicalDoorSys();
        lines[9] = c.line10;
        lines[10] = c.line11;
        writeDoorSys(dir.path(), lines);
        ProgramOptions options;
        options.environment = {{"VANDARA_COM2", "none"}};
        runProgram(dir.path(), {"/DEBUG"}, options);
        std::string name = c.name;
        name.resize(40, ' ');
        const std::string traces = readFile(dir.path() / "VANDARA.PRN");
        EXPECT_EQ(traces.substr(0, traces.find("Initializing")),
                  "User name is " + name + "\n\rusing COM2\n\rData bits = 8\n\rNode number = 1\n\r");
        EXPECT_NE(traces.find("Initializing port\n\rInitialization complete\n\rCalling Signon\n\r"), std::string::npos)
            << traces;
    }
}

TEST(SessionDriver, NoTracesWithoutTheDebugSwitch) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    writeDoorSys(dir.path(), typicalDoorSys());
    ProgramOptions options;
    options.environment = {{"VANDARA_COM2", "none"}};
    runProgram(dir.path(), {}, options);
    EXPECT_FALSE(fs::exists(dir.path() / "VANDARA.PRN"));
}

TEST(SessionDriver, ADroppedKeyIndexIsRebuiltAndTheRunGoesOn) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    const std::string shell = "sqlite3 '" + (dir.path() / "CAL.DAT").string() + "' ";
    ASSERT_EQ(std::system((shell + "\"SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%'\" > '" +
                           (dir.path() / "indexes").string() + "'").c_str()), 0);
    const std::string indexes = readFile(dir.path() / "indexes");
    ASSERT_FALSE(indexes.empty());
    const std::string first = indexes.substr(0, indexes.find('\n'));
    ASSERT_EQ(std::system((shell + "'DROP INDEX \"" + first + "\"'").c_str()), 0);

    const ProgramRun run = runProgram(dir.path(), {"/TODAYBULL"});
    EXPECT_EQ(run.out, "Session Over\n\n\rProgram Completed Normally\n\r") << run.err;
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(std::system((shell + "\"SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%'\" > '" +
                           (dir.path() / "after").string() + "'").c_str()), 0);
    EXPECT_EQ(readFile(dir.path() / "after"), indexes);
}

// A long rebuild says on row 25 how far it has come, the figure growing beside the message. The
// screen is read from another thread as the console reads it; the items are many enough that
// the rebuild lasts far longer than a look at the screen.
TEST(SessionDriver, AKeyRebuildShowsHowFarItHasComeOnRow25) {
    TempDirectory dir;
    ASSERT_FALSE(installDataFiles(dir.path()));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "ITEMS.DAT").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records(id, data) VALUES (?1, ?2)", -1, &insert, nullptr), SQLITE_OK);
        for (int i = 1; i <= 200000; ++i) {
            ItemRecord item{};
            item.ilID = i;
            item.s40UserName = "Caller " + std::to_string(i % 97);
            item.ilEventDate = 69765 + i % 3000;
            item.ilRemoveAfter = item.ilEventDate;
            item.s1Announced = "Y";
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_blob(insert, 2, &item, sizeof item, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // Written by another tool: no key columns, and the keys of another version.
        ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET value = 'other keys' WHERE name = 'keys'; COMMIT", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    dir.enter();

    std::atomic<bool> done{false};
    std::vector<std::string> shown;
    std::thread watcher([&] {
        while (!done) {
            const auto snapshot = platform::screen().snapshot();
            std::string row;
            for (int col = 0; col < platform::TextScreen::kCols; ++col) {
                const auto ch = snapshot.cells[static_cast<size_t>(24 * platform::TextScreen::kCols + col)].ch;
                row += ch ? static_cast<char>(ch) : ' ';
            }
            row = rt::trim(row);
            if (shown.empty() || shown.back() != row) shown.push_back(row);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int status = rt::runProgram(G_OPENFILES);
    done = true;
    watcher.join();
    for (const auto& entry : files::openingOrder()) entry.file.close();
    ASSERT_EQ(status, 0);

    const std::regex progress("REBUILDING KEY FILES FOR items ([0-9]+)%");
    std::vector<int> percents;
    for (const std::string& row : shown) {
        std::smatch match;
        if (std::regex_match(row, match, progress)) percents.push_back(std::stoi(match[1]));
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "REBUILDING KEY FILES FOR items"), shown.end());
    EXPECT_GE(percents.size(), 2u) << "seen on row 25: " << ::testing::PrintToString(shown);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ::testing::PrintToString(percents);
}

class LocalSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(installDataFiles(dir.path()));
        dir.enter();
        platform::setCommandArguments({"/LOCAL"});
    }
    void TearDown() override {
        for (const auto& entry : files::openingOrder()) entry.file.close();
        rt::clearKeyTranslations();
        rt::removeIdleProcedure();
        rt::installColorTable(rt::identityColorTable());
        resetSessionState();
    }
    // One local session: the month view is left with Esc and y.
    void runSession() {
        ScriptedSession script;
        script.press(rt::key::Esc).press('y');
        EXPECT_EQ(rt::runProgram(DOOR), 0);
    }
    static int usersStored() {
        int n = 0;
        files::USERS.setToStart();
        for (files::USERS.next(); rt::errorCode() == 0; files::USERS.next()) ++n;
        return n;
    }
    TempDirectory dir;
};

TEST_F(LocalSession, CreatesTheSysopsUserRecordOnceAndInstallsItsColours) {
    runSession();
    EXPECT_EQ(gibLocal, 1);
    EXPECT_EQ(gs40UserName, "Vandara_Sysop");
    clear(USR);
    USR.s40UserName = "VANDARA_SYSOP";
    files::USERS.get(USR_UserNameKey);
    ASSERT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(USR.s40UserName, "Vandara_Sysop");
    EXPECT_EQ(USR.isLineDraw, 0);
    EXPECT_EQ(USR.isColor, 1);
    EXPECT_EQ(USR.isLineWrap, 1);
    EXPECT_EQ(USR.isScreenLines, 24);
    EXPECT_EQ(USR.s32Colors, CTL.s32BasicColors);
    EXPECT_EQ(rt::colorTable(), CTL.s32BasicColors);

    USR.s32Colors[1] = 4;  // the sysop recoloured blue as red
    files::USERS.rewrite();
    runSession();
    EXPECT_EQ(usersStored(), 1);
    EXPECT_EQ(rt::colorTable()[1], 4) << "the stored record is found and its colours installed";
}

TEST_F(LocalSession, InstallsTheMemoryDisplayAsItsIdleProcedure) {
    bool shown = false;
    ScriptedSession script;
    script.then([&] { shown = screenText(25, 1, 4) == "Mem "; }).press(rt::key::Esc).press('y');
    rt::runProgram(DOOR);
    EXPECT_TRUE(shown) << screenDump();
}

TEST(Okay, IgnoresKeysTypedBeforeAndEveryKeyButYesAndNo) {
    struct Case {
        std::vector<int> keys;
        int16_t answer;
    };
    const Case cases[] = {
        {{'x', rt::key::Enter, rt::key::Esc, 'Y'}, 1},
        {{'1', 'n'}, 0},
        {{'y'}, 1},
        {{rt::key::F(1), 'N'}, 0},
    };
    for (const Case& c : cases) {
        platform::keyboardQueue().push({'y', 0});  // typed before the question
        ScriptedSession script;
        platform::keyboardQueue().push({'y', 0});
        for (int key : c.keys) script.press(key);
        EXPECT_EQ(OKAY(), c.answer);
        EXPECT_TRUE(script.finished());
    }
}

}  // namespace
}  // namespace vandara::test
