// The door on a PostgreSQL server of the test's own that fails as a board's servers and networks
// do: the link cut in the middle of a save (the caller sees a box, the carrier is still watched,
// the item is saved exactly once when the link comes back, and not at all past the reconnect
// limit), the answer to a commit lost with the link, the server killed and started again, the
// primary lost and its synchronous standby promoted.
#include <signal.h>

#include <thread>

#include "caller_session_fixture.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/server_lab.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

std::string screenText(const VtermTerminal& screen) {
    std::string text;
    for (int row = 0; row < screen.rows(); ++row) text += screen.rowText(row) + "\n";
    return text;
}

bool shows(PtyTerminal& terminal, const std::string& text) {
    return screenText(terminal.screen()).find(text) != std::string::npos;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A dead link is found within a second or two here, where a board waits up to 10 seconds.
const std::string kQuickToNotice = " keepalives_idle=1 keepalives_interval=1 keepalives_count=1 tcp_user_timeout=1500";

constexpr const char* kF9 = "\x1b[20~";
const std::string kUnreachable = "DATABASE UNREACHABLE - RETRYING";

class DatabaseFaults : public ::testing::Test {
protected:
    void makeLab(ServerLab::Options options) {
        lab.emplace(options);
        if (lab->unavailable()) GTEST_SKIP() << lab->failure();
        ASSERT_EQ(lab->failure(), "");
        const auto failure = installDatabase(lab->sqlSetting());
        ASSERT_FALSE(failure) << *failure;
        // The caller as signed on before, so that the door goes straight to the calendar.
        setenv("VANDARA_DATABASE", lab->sqlSetting().c_str(), 1);
        for (const auto& entry : files::openingOrder()) entry.file.open();
        clear(USR);
        USR.s40UserName = kName;
        USR.isColor = USR.isLineWrap = 1;
        USR.isScreenLines = 24;
        USR.ibConfigured = 1;
        files::USERS.add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        for (const auto& entry : files::openingOrder()) entry.file.close();
        unsetenv("VANDARA_DATABASE");
        writeDoorSys(dir.path(), typicalDoorSys());
    }

    // The door for the caller, run where the nodes are, on the lab's server.
    std::unique_ptr<DoorProcess> door(std::vector<std::pair<std::string, std::string>> more = {},
                                      const std::string& extra = kQuickToNotice, bool local = false) {
        DoorOptions options;
        options.program = lab->program();
        options.arguments = lab->runAsNode(VANDARA_BINARY);
        if (local) options.arguments.push_back("/LOCAL");
        options.environment = {{"VANDARA_CLOCK", kNow}, {"VANDARA_DATABASE", lab->nodeSetting() + extra}};
        options.environment.insert(options.environment.end(), more.begin(), more.end());
        return std::make_unique<DoorProcess>(dir.path(), options);
    }

    // The caller signed on, at the month view.
    static void signedOn(DoorProcess& door) {
        ASSERT_TRUE(door.waitFor([&] { return shows(door.caller(), "Do you want to do this now? y/n"); }, 30s))
            << screenText(door.caller().screen());
        door.caller().send("n\r");
        ASSERT_TRUE(door.waitFor([&] { return shows(door.caller(), "DECEMBER 2026"); }, 30s));
    }

    // From the month view, a new item's form for 22 December, its description typed: straight
    // from an empty date, or through the date's list.
    static void atANewItem(DoorProcess& door, const std::string& desc) {
        door.caller().send("\r");
        ASSERT_TRUE(door.waitFor([&] { return shows(door.caller(), "add a new item") || shows(door.caller(), "(A)dd"); }, 60s))
            << screenText(door.caller().screen());
        door.caller().send(shows(door.caller(), "(A)dd") ? "a" : "y");
        ASSERT_TRUE(formReady(door)) << screenText(door.caller().screen());
        door.caller().send("\t\t" + desc);
        ASSERT_TRUE(door.waitFor([&] { return shows(door.caller(), desc); }, 30s));
    }

    // The form open and waiting for keys: its identifier and text record made.
    static bool formReady(DoorProcess& door) {
        return door.waitFor(
            [&] { return shows(door.caller(), "Record will be Added") && !shows(door.caller(), kUnreachable); }, 60s);
    }

    // Back from a saved item's form: at its date's list, or at the month when it came from there.
    static bool backFromTheForm(DoorProcess& door) {
        return door.waitFor(
            [&] {
                return !shows(door.caller(), "Update Calendar Item") && !shows(door.caller(), kUnreachable) &&
                       (shows(door.caller(), "(A)dd") || shows(door.caller(), "DECEMBER 2026"));
            },
            60s);
    }

    std::string items(const std::string& desc) const {
        return lab->sql("SELECT count(*) FROM items WHERE position(convert_to('" + desc + "', 'UTF8') in data) > 0");
    }
    // The day and evening counts of 22 December, "day/evening", "" without a record.
    std::string countsOfTheDay() const {
        return lab->sql("SELECT get_byte(data, 4) + 256 * get_byte(data, 5) || '/' || get_byte(data, 6) FROM cal "
                        "WHERE datekey_1 = " +
                        std::to_string(platform::civilToDayNumber(2026, 12, 22)));
    }
    std::string log() const { return fileText(dir.path() / "VANDARA.LOG"); }

    std::optional<ServerLab> lab;
    TempDirectory dir;
};

// The link is cut as the caller saves. The box comes while the statement still waits (before the
// dead link is noticed), the caller's screen is served meanwhile; when the link comes back the
// item is saved, exactly once.
TEST_F(DatabaseFaults, ALinkCutMidSaveShowsTheBoxAndTheItemIsSavedOnceWhenItComesBack) {
    ASSERT_NO_FATAL_FAILURE(makeLab({.networkDelayMs = 0}));
    const auto caller = door({}, "");
    ASSERT_NO_FATAL_FAILURE(signedOn(*caller));
    ASSERT_NO_FATAL_FAILURE(atANewItem(*caller, "Club night"));
    lab->cut();
    const auto cut = std::chrono::steady_clock::now();
    caller->caller().send(kF9);
    ASSERT_TRUE(caller->waitFor([&] { return shows(caller->caller(), kUnreachable); }, 30s))
        << screenText(caller->caller().screen());
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cut);
    EXPECT_EQ(log().find("database: connection lost"), std::string::npos)
        << "the box came with the statement still waiting, after " << shown.count() << " ms";
    lab->mend();
    EXPECT_TRUE(backFromTheForm(*caller)) << screenText(caller->caller().screen());
    EXPECT_EQ(items("Club night"), "1");
    EXPECT_EQ(countsOfTheDay(), "1/0");
    EXPECT_TRUE(caller->running());
}

// The link drops the server's answers for longer than the door waits for a dead one: what the
// server did is not done twice. The connection is found dead, opened again once the link is back,
// the old session (still holding the save's locks) ended, and the save done as a whole.
TEST_F(DatabaseFaults, ASaveWhoseAnswersAreLostIsDoneOnceWhenTheLinkComesBack) {
    ASSERT_NO_FATAL_FAILURE(makeLab({.networkDelayMs = 0}));
    const auto caller = door();
    ASSERT_NO_FATAL_FAILURE(signedOn(*caller));
    ASSERT_NO_FATAL_FAILURE(atANewItem(*caller, "Quiz night"));
    lab->cut(true);
    caller->caller().send(kF9);
    ASSERT_TRUE(caller->waitFor([&] { return log().find("database: connection lost") != std::string::npos; }, 60s))
        << log();
    EXPECT_TRUE(caller->waitFor([&] { return shows(caller->caller(), kUnreachable); }, 30s))
        << "the door waits for the server to come back\n" << screenText(caller->caller().screen());
    lab->mend();
    EXPECT_TRUE(backFromTheForm(*caller)) << screenText(caller->caller().screen());
    EXPECT_EQ(items("Quiz night"), "1");
    EXPECT_EQ(countsOfTheDay(), "1/0");
    EXPECT_NE(log().find("database: connection reopened"), std::string::npos) << log();
}

// While the door waits for a cut link, a caller who hangs up ends the session: the carrier is
// watched as ever. Nothing of the save was kept.
TEST_F(DatabaseFaults, ACallerWhoHangsUpDuringTheWaitEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(makeLab({.networkDelayMs = 0}));
    const auto caller = door();
    ASSERT_NO_FATAL_FAILURE(signedOn(*caller));
    ASSERT_NO_FATAL_FAILURE(atANewItem(*caller, "Bake sale"));
    lab->cut();
    caller->caller().send(kF9);
    ASSERT_TRUE(caller->waitFor([&] { return shows(caller->caller(), kUnreachable); }, 30s));
    caller->caller().hangUp();
    const std::optional<int> status = caller->waitForExit(60s);
    ASSERT_TRUE(status) << "the door did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_NE(log().find("session end: carrier lost"), std::string::npos) << log();
    lab->mend();
    EXPECT_EQ(items("Bake sale"), "0");
    EXPECT_EQ(countsOfTheDay(), "");
}

// The server stays away past the reconnect limit (shortened here): the session ends through the
// fatal path, the caller told the item was not saved, and nothing of it was written.
TEST_F(DatabaseFaults, AServerAwayPastTheLimitEndsTheSessionAndTheItemIsNotSaved) {
    ASSERT_NO_FATAL_FAILURE(makeLab({.networkDelayMs = 0}));
    const auto caller = door({{"VANDARA_RECONNECT_SECONDS", "2"}});
    ASSERT_NO_FATAL_FAILURE(signedOn(*caller));
    ASSERT_NO_FATAL_FAILURE(atANewItem(*caller, "Car boot sale"));
    lab->cut();
    caller->caller().send(kF9);
    const std::optional<int> status = caller->waitForExit(120s);
    ASSERT_TRUE(status) << "the door did not end\n" << screenText(caller->caller().screen());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(caller->standardOutput().find("UPDCAL - NOT SAVED: DATABASE CONNECTION LOST"), std::string::npos)
        << caller->standardOutput();
    EXPECT_NE(log().find("database: the server stayed away past the reconnect limit"), std::string::npos) << log();
    lab->mend();
    EXPECT_EQ(items("Car boot sale"), "0");
    EXPECT_EQ(countsOfTheDay(), "");
}

// The server is killed while the caller looks at the month, and started again a little later: the
// door waits with the box, opens a new connection and the session goes on.
TEST_F(DatabaseFaults, AServerKilledAndStartedAgainLetsTheSessionGoOn) {
    ASSERT_NO_FATAL_FAILURE(makeLab({.networkDelayMs = 0}));
    const auto caller = door();
    ASSERT_NO_FATAL_FAILURE(signedOn(*caller));
    lab->killPrimary();
    caller->caller().send("\r");
    ASSERT_TRUE(caller->waitFor([&] { return shows(caller->caller(), "add a new item"); }, 60s))
        << screenText(caller->caller().screen());
    caller->caller().send("y");  // the form takes an identifier from the server
    ASSERT_TRUE(caller->waitFor([&] { return shows(caller->caller(), kUnreachable); }, 30s))
        << screenText(caller->caller().screen());
    lab->restartPrimary();
    ASSERT_TRUE(formReady(*caller)) << screenText(caller->caller().screen());
    caller->caller().send(std::string("\t\tAfter the restart") + kF9);
    EXPECT_TRUE(backFromTheForm(*caller)) << screenText(caller->caller().screen());
    EXPECT_EQ(items("After the restart"), "1");
}

// A primary and its synchronous standby; two sessions save, the primary is lost, the standby
// promoted: both sessions go on on it, and every item they were told was saved is there.
TEST_F(DatabaseFaults, TwoSessionsGoOnOnAPromotedStandbyAndKeepEveryItemTheySaved) {
    ASSERT_NO_FATAL_FAILURE(makeLab({.standby = true}));
    std::vector<std::unique_ptr<DoorProcess>> callers;
    TempDirectory second;
    writeDoorSys(second.path(), typicalDoorSys());
    for (const fs::path& where : {dir.path(), second.path()}) {
        DoorOptions options;
        options.environment = {{"VANDARA_CLOCK", kNow}, {"VANDARA_DATABASE", lab->nodeSetting() + kQuickToNotice}};
        callers.push_back(std::make_unique<DoorProcess>(where, options));
    }
    for (auto& caller : callers) ASSERT_NO_FATAL_FAILURE(signedOn(*caller));
    const auto save = [&](DoorProcess& caller, const std::string& desc) {
        ASSERT_NO_FATAL_FAILURE(atANewItem(caller, desc));
        caller.caller().send(kF9);
        ASSERT_TRUE(backFromTheForm(caller)) << screenText(caller.caller().screen());
        if (!shows(caller.caller(), "(A)dd")) return;
        caller.caller().send("\x1b");  // back to the month, where the next one starts
        ASSERT_TRUE(caller.waitFor([&] { return !shows(caller.caller(), "(A)dd"); }, 30s));
    };
    ASSERT_NO_FATAL_FAILURE(save(*callers[0], "Before A"));
    ASSERT_NO_FATAL_FAILURE(save(*callers[1], "Before B"));
    lab->killPrimary();
    lab->promoteStandby();
    ASSERT_NO_FATAL_FAILURE(save(*callers[0], "After A"));
    ASSERT_NO_FATAL_FAILURE(save(*callers[1], "After B"));
    for (const char* desc : {"Before A", "Before B", "After A", "After B"}) EXPECT_EQ(items(desc), "1") << desc;
    EXPECT_EQ(countsOfTheDay(), "4/0");
    for (auto& caller : callers) EXPECT_TRUE(caller->running());
}

}  // namespace
}  // namespace vandara::test
