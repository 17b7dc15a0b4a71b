// Start-up of the real program: every message for a broken data directory or drop file, the exit
// status and the closing lines of each kind of run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "data/install.h"
#include "data/records.h"
#include "runtime/record_file.h"
#include "support/program_run.h"
#include "support/temp_directory.h"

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
    int terminateAfterMs = 0;  // SIGTERM after this long (a local session has nobody at the keyboard)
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
         fs::permissions(d, fs::perms::all);
         fs::permissions(d.parent_path(), fs::perms::all);
         for (const auto& f : fs::directory_iterator(d)) chmod(f.path().c_str(), 0666);
         chmod((d / "CONTROL.DAT").c_str(), 0444);
     },
     {"/LOCAL"}, "CONTROL - FILE OPENED READ-ONLY\n\r", 1, true},
    {"ControlWithoutItsRecord",
     [](const fs::path& d) {
         removeFile(d, "CONTROL.DAT");
         rt::createRecordFile(controlLayout, (d / "CONTROL.DAT").string());
     },
     {"/LOCAL"}, "Control file record not found\n\r", 1},
    {"DoorSysMissing", [](const fs::path&) {}, {}, "MAIN - Error opening DOOR.SYS: FILE NOT FOUND\n\r" + kCallerClosing, 1},
    {"PortZeroOfALocalLogon", doorSysWith(1, "COM0:"), {}, "MAIN - COM0 is an invalid port\n\r" + kCallerClosing, 1},
    {"PortFive", doorSysWith(1, "COM5:"), {}, "MAIN - COM5 is an invalid port\n\r" + kCallerClosing, 1},
    {"Speed57600", doorSysWith(5, "57600"), {}, "MAIN - 57600 is an invalid baud rate\n\r" + kCallerClosing, 1},
    {"NineDataBits", doorSysWith(3, "9"), {}, "MAIN - 9 is an invalid data bits setting\n\r" + kCallerClosing, 1},
    {"ThreeStopBits", doorSysWith(4, "3"), {}, "MAIN - 3 is an invalid stop bits setting\n\r" + kCallerClosing, 1},
    {"TimeNotANumber", doorSysWith(19, "lots"), {}, "MAIN - lots is an invalid time\n\r" + kCallerClosing, 1},
    {"TimeBeyondSixteenBits", doorSysWith(19, "99999"), {}, "MAIN - 99999 is an invalid time\n\r" + kCallerClosing, 1},
    {"ShortDropFile",
     [](const fs::path& d) {
         auto lines = typicalDoorSys();
         lines.resize(18);
         writeDoorSys(d, lines);
     },
     {}, "MAIN -  is an invalid time\n\r" + kCallerClosing, 1},
    {"BothBulletinsInMixedCaseInsideOtherText", [](const fs::path&) {}, {"x/TodayBullx", "/tomorrowBULL"},
     kBulletinClosing, 0},
    {"LocalSessionEndedBySigtermWritesNothing", [](const fs::path&) {}, {"/local"}, "", 0, false, 1500},
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, ShowsItsMessageAndEndsWithItsStatus) {
    const StartCase& c = GetParam();
    TempDirectory top;
    const fs::path dir = top.path() / "data";
    ASSERT_FALSE(installDataFiles(dir));
    c.breakIt(dir);
    ProgramOptions options;
    options.unprivileged = c.unprivileged;
    options.timeout = std::chrono::seconds(30);
    options.terminateAfter = std::chrono::milliseconds(c.terminateAfterMs);
    const ProgramRun run = runProgram(dir, c.arguments, options);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.out, c.out) << run.err;
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUp, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vandara::test
