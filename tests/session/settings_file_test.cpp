// The real door with the board's vandara.conf beside its data files: settings from it for a
// bulletin run, a caller session and a local session, the environment over it, and a bad line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/install.h"
#include "support/door_process.h"
#include "support/program_run.h"
#include "support/session_log_reader.h"
#include "support/temp_directory.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Data files and vandara.conf share one directory while the program may start in the other, so a
// name resolved against the wrong one shows up as a missing file.
class SettingsFileOfTheBoard : public ::testing::Test {
protected:
    // installDataFiles gives something that tests as true on failure, hence the ASSERT_FALSE.
    void SetUp() override { ASSERT_FALSE(installDataFiles(data.path())); }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // program starts. A second call replaces the earlier text.
    void settings(const std::string& text) { std::ofstream(data.path() / "vandara.conf") << text; }

    TempDirectory data;
    TempDirectory elsewhere;  // where the BBS starts the door
};

TEST_F(SettingsFileOfTheBoard, SetsABulletinRunStartedFromElsewhere) {
    // The log name is relative and the run starts elsewhere, yet board.log is expected beside the
    // data files. The quotes around the board's name are not part of its value.
    settings("VANDARA_LOG = board.log\n"
             "VANDARA_CLOCK = 2026-12-22 10:00\n"
             "VANDARA_BOARD = \"Springfield BBS\"\n");
    const ProgramRun run = runProgram(elsewhere.path(), {"--data=" + data.path().string(), "/TODAYBULL", "/ICAL"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<LogLine> log = readSessionLog(data.path() / "board.log");
    ASSERT_FALSE(log.empty()) << "the log the file names";
    EXPECT_EQ(log.front().text, "bulletin run start: today ical");
    // Only the date, hour and minute are compared, as the seconds may move on during the run.
    EXPECT_TRUE(fileContents(data.path() / "board.log").starts_with("2026-12-22 10:00:")) << "the clock the file sets";
    EXPECT_EQ(fileContents(data.path() / "VANDARA.LOG"), "");
    EXPECT_NE(fileContents(data.path() / "vandara.ics").find("Springfield BBS"), std::string::npos);

    // vandara.conf is unchanged for this second run, so both sources name a board. The old name
    // must also be gone, which shows that the feed was written anew and not added to.
    ProgramOptions options;
    options.environment = {{"VANDARA_BOARD", "Shelbyville BBS"}};
    ASSERT_EQ(runProgram(elsewhere.path(), {"--data=" + data.path().string(), "/ICAL"}, options).status, 0);
    const std::string feed = fileContents(data.path() / "vandara.ics");
    EXPECT_NE(feed.find("Shelbyville BBS"), std::string::npos) << "the environment wins";
    EXPECT_EQ(feed.find("Springfield BBS"), std::string::npos);
}

TEST_F(SettingsFileOfTheBoard, SetsACallersLineAndTheCommandLineWinsOverIt) {
    // Three runs cover the order of precedence. The file alone gives "none"; --line=none beats
    // stdio from the environment; without the switch, the environment's stdio beats the file's
    // "none".
    settings("VANDARA_COM2 = none\n");
    writeDoorSys(data.path(), typicalDoorSys());
    EXPECT_EQ(runProgram(data.path(), {}).status, 0);
    ProgramOptions options;
    options.environment = {{"VANDARA_COM2", "stdio"}};  // standard input is /dev/null: carrier lost at once
    EXPECT_EQ(runProgram(data.path(), {"--line=none"}, options).status, 0);
    EXPECT_EQ(runProgram(data.path(), {}, options).status, 0);
    std::vector<std::string> lines;
    // The log gathers all three runs in order. Cutting each start line at ", line " leaves out the
    // caller and the drop file, which do not matter here.
    for (const LogLine& l : readSessionLog(data.path() / "VANDARA.LOG"))
        if (l.text.starts_with("caller session start: ")) lines.push_back(l.text.substr(l.text.find(", line ")));
    EXPECT_EQ(lines, (std::vector<std::string>{", line \"none\"", ", line \"none\"", ", line \"stdio\""}));
}

// The file's VANDARA_CONSOLE=headless counts as the environment's: a local session is refused.
TEST_F(SettingsFileOfTheBoard, MakesALocalSessionHeadlessAndSoRefusesIt) {
    settings("VANDARA_CONSOLE = headless\n");
    DoorOptions options;
    options.arguments = {"/LOCAL"};
    DoorProcess door(data.path(), options);
    // The wait is bounded: an empty result means the door was still running after 20 seconds, so
    // it is asserted before the status is read.
    const std::optional<int> status = door.waitForExit(20s);
    ASSERT_TRUE(status) << "the door kept running without a screen";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(door.standardOutput(),
              "MAIN - The local console cannot show the screen: VANDARA_CONSOLE=headless leaves it no screen and "
              "no keys\n\r");
}

TEST_F(SettingsFileOfTheBoard, ABadLineStopsTheRunBeforeAnythingIsWritten) {
    settings("# the board's settings\nVANDARA_ICAL_PAST_DAYS = a month\n");
    const ProgramRun run = runProgram(data.path(), {"/TODAYBULL"});
    EXPECT_EQ(run.status, 1);
    // This refusal goes to standard error alone, unlike the start-up messages for a bad data file
    // or drop file, which go to standard output.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vandara: vandara.conf line 2: VANDARA_ICAL_PAST_DAYS = a month: not a whole number from 0 "
                       "to 100000\n");
    EXPECT_FALSE(fs::exists(data.path() / "todaycal.asc"));
    EXPECT_EQ(fileContents(data.path() / "VANDARA.LOG"), "");
}

}  // namespace
}  // namespace vandara::test
