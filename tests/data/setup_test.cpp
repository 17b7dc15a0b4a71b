// The installer, run as the real vandara-setup program.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "support/data_files_fixture.h"
#include "support/program_run.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

struct SetupRun {
    int status;
    std::string output;  // standard output and standard error together
};

SetupRun runSetup(const std::string& arguments) {
    const std::string command = std::string(VANDARA_SETUP_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    SetupRun run{-1, {}};
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

const char* const kDataFiles[] = {"CONTROL.DAT", "USERS.DAT", "ITEMS.DAT", "MEMO.DAT", "CAL.DAT"};

TEST(VandaraSetup, MakesTheDirectoryAndFilesTheProgramOpens) {
    TempDirectory top;
    const fs::path dir = top.path() / "bbs" / "vandara";
    const SetupRun run = runSetup(dir.string());
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : kDataFiles) EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    EXPECT_EQ(contents(dir).size(), 5u) << "no journal or other files are left behind";

    top.enter();
    fs::current_path(dir);
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        EXPECT_EQ(rt::errorCode(), 0) << entry.label << " - " << rt::errorText();
    }
    clear(CTL);
    files::CONTROL.get(1);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(CTL.s32BasicColors[4], 7);
    EXPECT_EQ(CTL.s32AnsiColors[4], 4);
    files::CONTROL.setToStart();
    files::CONTROL.next();
    EXPECT_EQ(files::CONTROL.pointer(), 1);
    files::CONTROL.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable) << "exactly one control record";
    files::ITEMS.setToStart();
    files::ITEMS.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable) << "the other files start empty";
    for (const auto& entry : files::openingOrder()) entry.file.close();
}

TEST(VandaraSetup, RefusesToOverwriteAnyExistingFile) {
    TempDirectory dir;
    ASSERT_EQ(runSetup(dir.path().string()).status, 0);
    const auto before = contents(dir.path());
    const SetupRun again = runSetup(dir.path().string());
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.output.find("CONTROL.DAT already exists; nothing was changed"), std::string::npos) << again.output;
    EXPECT_EQ(contents(dir.path()), before);

    TempDirectory partial;
    std::ofstream(partial.path() / "CAL.DAT") << "the sysop's own file";
    const SetupRun one = runSetup(partial.path().string());
    EXPECT_NE(one.status, 0);
    EXPECT_NE(one.output.find("CAL.DAT already exists"), std::string::npos) << one.output;
    EXPECT_EQ(contents(partial.path()), (std::map<std::string, std::string>{{"CAL.DAT", "the sysop's own file"}}));
}

TEST(VandaraSetup, ReportsEveryFailureWithAMessageAndANonZeroExit) {
    TempDirectory dir;
    std::ofstream(dir.path() / "plain") << "x";
    struct Case {
        const char* what;
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"no directory", "", "usage: vandara-setup DIR"},
        {"two directories", "a b", "usage: vandara-setup DIR"},
        {"a file where the directory should be", (dir.path() / "plain").string(), "plain is not a directory"},
        {"a directory under a file", (dir.path() / "plain" / "sub").string(), "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SetupRun run = runSetup(c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_EQ(contents(dir.path()).size(), 1u);
}

TEST(VandaraSetup, HelpAndAnOptionItDoesNotKnowCreateNothing) {
    TempDirectory dir;
    const SetupRun help = runSetup("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: vandara-setup DIR"), std::string::npos);
    const SetupRun unknown = runSetup("-q " + (dir.path() / "new").string());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("unknown option -q"), std::string::npos) << unknown.output;
    EXPECT_FALSE(fs::exists("--help"));
    EXPECT_FALSE(fs::exists("-q"));
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

struct stat statOf(const fs::path& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st;
}

// The files take the group of a directory it may write, and the group may write them too.
TEST(VandaraSetup, ADirectoryItsGroupMayWriteSharesTheFilesWithThatGroup) {
    TempDirectory top;
    for (const bool groupWrites : {true, false}) {
        SCOPED_TRACE(groupWrites ? "group-writable" : "not group-writable");
        const fs::path dir = top.path() / (groupWrites ? "shared" : "private");
        fs::create_directory(dir);
        if (geteuid() == 0) {
            ASSERT_EQ(::chown(dir.c_str(), static_cast<uid_t>(-1), 65534), 0);
        }
        ::chmod(dir.c_str(), groupWrites ? 0775 : 0755);
        ASSERT_EQ(runSetup(dir.string()).status, 0);
        for (const char* name : kDataFiles) {
            const struct stat st = statOf(dir / name);
            if (groupWrites) {
                EXPECT_EQ(st.st_gid, statOf(dir).st_gid) << name;
            }
            EXPECT_EQ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP), groupWrites) << name;
        }
    }
}

// The BBS runs its doors as another user of the group that the sysop who set up the files is in:
// the door opens them and writes its bulletin.
TEST(VandaraSetup, AnotherUserOfTheGroupRunsTheDoorOnTheFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
    TempDirectory top;
    ::chmod(top.path().c_str(), 0755);
    // The record files are opened by their whole path, every directory on it passed through.
    for (fs::path p = top.path(); p != p.root_path(); p = p.parent_path())
        if (!(statOf(p).st_mode & S_IXOTH)) GTEST_SKIP() << p << " is closed to other users";
    const fs::path dir = top.path() / "vandara";
    fs::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), 0, 65534), 0);
    ::chmod(dir.c_str(), 02775);
    ASSERT_EQ(runSetup(dir.string()).status, 0);
    ProgramOptions options;
    options.unprivileged = true;
    const ProgramRun run = runProgram(dir, {"/TODAYBULL"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(dir / "todaycal.asc"));
}

}  // namespace
}  // namespace vandara::test
