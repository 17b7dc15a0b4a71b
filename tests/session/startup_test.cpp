// Start-up of the real program: every message for a broken data directory or drop file, the exit
// status and the closing lines of each kind of run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "data/install.h"
#include "data/records.h"
#include "storage/record_file.h"
#include "support/ordinary_user.h"
#include "support/program_run.h"
#include "support/temp_directory.h"
#include "support/test_database.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

const std::string kCallerClosing = "Session Over\n\n\rGenerating Bulletin\n\n\rProgram Completed Normally\n\r";
const std::string kBulletinClosing = "Session Over\n\n\rProgram Completed Normally\n\r";

struct StartCase {
    const char* name;
    std::function<void(const fs::path&)> breakIt;  // what is wrong with the directory
    std::vector<std::string> arguments;
    std::string out;  // all of standard output
    int status;
    bool unprivileged = false;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

std::function<void(const fs::path&)> doorSysWith(int line, std::string text) {
    return [=](const fs::path& dir) {
        auto lines = typicalDoorSys();
        lines[line - 1] = text;
        writeDoorSys(dir, lines);
    };
}

void removeFile(const fs::path& dir, const char* name) { fs::remove(dir / name); }

const StartCase kCases[] = {
    {"ControlMissing", [](const fs::path& d) { removeFile(d, "CONTROL.DAT"); }, {"/LOCAL"},
     "CONTROL - FILE NOT FOUND\n\r", 1},
    {"UsersMissing", [](const fs::path& d) { removeFile(d, "USERS.DAT"); }, {"/LOCAL"},
     "USERS - FILE NOT FOUND\n\r", 1},
    {"ItemsMissingWithItsLowerCaseLabel", [](const fs::path& d) { removeFile(d, "ITEMS.DAT"); }, {"/TODAYBULL"},
     "items - FILE NOT FOUND\n\r", 1},
    {"CalMissing", [](const fs::path& d) { removeFile(d, "CAL.DAT"); }, {}, "CAL - FILE NOT FOUND\n\r", 1},
    {"ControlReadOnly",
     [](const fs::path& d) {
         giveToOrdinaryUser(d);
         chmod((d / "CONTROL.DAT").c_str(), 0444);
     },
     {"/LOCAL"}, "CONTROL.DAT cannot be written by user " + ordinaryUserName() +
     ": check the file's owner and permissions\n\rCONTROL - FILE OPENED READ-ONLY\n\r", 1, true},
    {"ControlWithoutItsRecord",
     [](const fs::path& d) {
         removeFile(d, "CONTROL.DAT");
         rt::createRecordFile(controlLayout, (d / "CONTROL.DAT").string());
     },
     {"/LOCAL"}, "Control file record not found\n\r", 1},
    {"DoorSysMissing", [](const fs::path&) {}, {}, "MAIN - Error opening DOOR.SYS: FILE NOT FOUND\n\r" + kCallerClosing, 1},
    {"PortFive", doorSysWith(1, "COM5:"), {}, "MAIN - COM5 is an invalid port\n\r" + kCallerClosing, 1},
    {"BothBulletinsInMixedCaseInOneArgument", [](const fs::path&) {}, {"/TodayBull/tomorrowBULL"}, kBulletinClosing, 0},
    {"BulletinSwitchesWithADash", [](const fs::path&) {}, {"-todaybull", "-TOMORROWBULL"}, kBulletinClosing, 0},
    {"LocalSessionWithoutAScreenIsRefused", [](const fs::path&) {}, {"/local"},
     "MAIN - The local console cannot show the screen: VANDARA_CONSOLE=headless leaves it no screen and no keys\n\r", 1},
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, ShowsItsMessageAndEndsWithItsStatus) {
    const StartCase& c = GetParam();
    std::optional<TempDirectory> own;
    std::optional<ReachableDirectory> reachable;
    const fs::path dir = (c.unprivileged ? reachable.emplace().path() : own.emplace().path()) / "data";
    ASSERT_FALSE(installDataFiles(dir));
    c.breakIt(dir);
    ProgramOptions options;
    options.unprivileged = c.unprivileged;
    options.timeout = std::chrono::seconds(30);
    const ProgramRun run = runProgram(dir, c.arguments, options);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.out, c.out) << run.err;
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUp, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The group may write the data files but not their directory (2755 over files of 0664): no
// journal can be made beside a file, and the message names the directory, not the file.
TEST(StartUp, ADirectoryTheUserMayNotWriteIsNamedAsTheFault) {
    ReachableDirectory top;
    const fs::path dir = top.path() / "data";
    ASSERT_FALSE(installDataFiles(dir));
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 0, ordinaryGid()), 0);
        for (const auto& entry : fs::directory_iterator(dir)) {
            ASSERT_EQ(::chown(entry.path().c_str(), 0, ordinaryGid()), 0);
            ASSERT_EQ(::chmod(entry.path().c_str(), 0664), 0);
        }
    }
    ASSERT_EQ(::chmod(dir.c_str(), geteuid() == 0 ? 02755 : 0555), 0);
    ProgramOptions options;
    options.unprivileged = true;
    const ProgramRun run = runProgram(dir, {"/TODAYBULL"}, options);
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "The directory " + fs::canonical(dir).string() + " cannot be written by user " +
                           ordinaryUserName() + ": check the directory's owner and permissions\n\r" +
                           "CONTROL - FILE OPENED READ-ONLY\n\r")
        << run.err;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// With VANDARA_DATABASE: a server that cannot be reached, and a database where vandara-setup was
// never run. The run ends on the first file with its label; the log tells the sysop why, and no
// password appears anywhere.
TEST(StartUpOnADatabase, ShowsTheFilesLabelAndAClearText) {
    TestSchema schema;
    ASSERT_EQ(schema.failure(), "");
    TempDirectory dir;
    const std::string password = "s3cret-Passw0rd";
    struct Case {
        const char* what;
        std::string setting;
        std::string out;
        std::string logged;
    };
    const Case cases[] = {
        {"a server that cannot be reached",
         "host=" + (dir.path() / "nowhere").string() + " dbname=bbs user=sysop password=" + password,
         "CONTROL - CANNOT REACH THE DATABASE\n\r", "database: cannot connect: "},
        {"a URI with a password that cannot be reached",
         "postgresql://sysop:" + password + "@/bbs?host=" + (dir.path() / "nowhere").string(),
         "CONTROL - CANNOT REACH THE DATABASE\n\r", "database: cannot connect: "},
        {"a setting libpq cannot read", "postgresql://sysop:" + password + "@[::1/bbs",
         "CONTROL - VANDARA_DATABASE IS NOT A CONNECTION STRING\n\r", "is not a connection string"},
        {"a database without the tables", schema.setting(), "CONTROL - FILE NOT FOUND\n\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.path() / "VANDARA.LOG");
        ProgramOptions options;
        options.environment = {{"VANDARA_DATABASE", c.setting}};
        const ProgramRun run = runProgram(dir.path(), {"/LOCAL"}, options);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.out, c.out) << run.err;
        EXPECT_EQ(run.status, 1);
        const std::string log = fileText(dir.path() / "VANDARA.LOG");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        for (const std::string& shown : {run.out, run.err, log})
            EXPECT_EQ(shown.find(password), std::string::npos) << shown;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "CONTROL.DAT")) << "no data file is made or opened";
}

}  // namespace
}  // namespace vandara::test
