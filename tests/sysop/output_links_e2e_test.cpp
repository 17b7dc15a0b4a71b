// Symbolic links at the files the real door writes in its data directory (the bulletins, the
// calendar files, the log, the printer file), as a member of a group that may write the directory
// could plant them: a link of another user is not followed, with a message naming the file and
// status 1, and its target stays as it was (a missing one is not made); a link of the door's own
// user, or of root, is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/item_ids.h"
#include "items/day_counts.h"
#include "support/data_files_fixture.h"
#include "support/ordinary_user.h"
#include "support/program_run.h"
#include "values/dates.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

const char* const kRefused = "LINK OF ANOTHER USER NOT FOLLOWED\n\r";
const std::string kOld = "precious\n";

enum class Writes { Replaces, Appends };

struct Output {
    const char* name;
    std::vector<std::string> arguments;  // the run that writes it
    const char* told;                    // what heads its message
    Writes writes;
};

// A caller session on a line that is never up ends at once, through the new-items bulletin.
const std::vector<std::string> kCallerSession = {"--line=none", "DOOR.SYS"};

const Output kOutputs[] = {
    {"todaycal.asc", {"/TODAYBULL"}, "MAKEBULL - todaycal.asc - ", Writes::Replaces},
    {"todaycal.ans", {"/TODAYBULL"}, "MAKEBULL - todaycal.ans - ", Writes::Replaces},
    {"tmrwcal.asc", {"/TOMORROWBULL"}, "MAKEBULL - tmrwcal.asc - ", Writes::Replaces},
    {"tmrwcal.ans", {"/TOMORROWBULL"}, "MAKEBULL - tmrwcal.ans - ", Writes::Replaces},
    {"newcal.asc", kCallerSession, "MAKEBULL - newcal.asc - ", Writes::Replaces},
    {"newcal.ans", kCallerSession, "MAKEBULL - newcal.ans - ", Writes::Replaces},
    {"vandara.ics", {"/ICAL"}, "ICAL - vandara.ics - ", Writes::Replaces},
    {"vandara.html", {"/HTML"}, "HTML - vandara.html - ", Writes::Replaces},
    {"VANDARA.LOG", {"/TODAYBULL"}, "VANDARA.LOG - ", Writes::Appends},
    {"VANDARA.PRN", {"/DEBUG", "--line=none", "DOOR.SYS"}, "VANDARA.PRN - ", Writes::Appends},
};

void PrintTo(const Output& output, std::ostream* os) { *os << output.name; }

class OutputLinks : public DataFilesTest, public ::testing::WithParamInterface<Output> {
protected:
    void SetUp() override {
        DataFilesTest::SetUp();
        closeAll();
        writeDoorSys(dir.path(), typicalDoorSys());
        fs::create_directory(elsewhere());
    }

    // An item of today that no bulletin has listed yet, so every file of the next run has it.
    void addNewItem() {
        openAll();
        clear(ITM);
        ITM.ilID = NEXTID("I");
        ITM.s40UserName = "JANE DOE:SPRINGFIELD";
        ITM.ilEventDate = rt::DATE(3, 20, 2026);
        ITM.ilRemoveAfter = ITM.ilEventDate;
        ITM.ilDateAdded = ITM.ilEventDate;
        ITM.s70Desc = "Spring fair";
        files::ITEMS.add();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        UPDCALFILE("A");
        closeAll();
    }

    fs::path elsewhere() const { return dir.path() / "elsewhere"; }
    const Output& output() const { return GetParam(); }

    // The output's name a link to `target` (in another directory), owned by `owner`.
    void plant(const fs::path& target, uid_t owner) {
        fs::create_symlink(target, dir.path() / output().name);
        ASSERT_EQ(::lchown((dir.path() / output().name).c_str(), owner, static_cast<gid_t>(-1)), 0);
    }

    ProgramRun door(ProgramOptions options = {}) {
        addNewItem();
        options.environment = {{"VANDARA_CLOCK", "2026-03-20 10:00"}, {"VANDARA_LOG", "VANDARA.LOG"},
                               {"VANDARA_PRINTER", "VANDARA.PRN"}};
        const ProgramRun run = runProgram(dir.path(), output().arguments, options);
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    // Nothing of the run beside the target: no new file, no half-written one.
    void expectElsewhere(const std::vector<std::string>& names) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(elsewhere())) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names);
    }
};

TEST_P(OutputLinks, ALinkOfAnotherUserIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link that another user owns";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "to nothing" : "to a file");
        fs::remove(dir.path() / output().name);
        fs::remove_all(elsewhere());
        fs::create_directory(elsewhere());
        const fs::path target = elsewhere() / "target";
        if (!dangling) std::ofstream(target) << kOld;
        plant(target, ordinaryUid());  // the door runs as root, as from root's crontab

        const ProgramRun run = door();
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find(output().told + std::string(kRefused)), std::string::npos) << run.out;
        if (!dangling) {
            EXPECT_EQ(fileContents(target), kOld);
        }
        expectElsewhere(dangling ? std::vector<std::string>{} : std::vector<std::string>{"target"});
        EXPECT_TRUE(fs::is_symlink(dir.path() / output().name)) << "the link stays as it was";
    }
}

TEST_P(OutputLinks, ALinkOfTheDoorsOwnUserIsFollowed) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "to nothing yet" : "to a file");
        fs::remove(dir.path() / output().name);
        const fs::path target = elsewhere() / (dangling ? "new" : "target");
        fs::remove(target);
        if (!dangling) std::ofstream(target) << kOld;
        plant(target, geteuid());

        const ProgramRun run = door();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("NOT FOLLOWED"), std::string::npos) << run.out;
        const std::string written = fileContents(target);
        if (output().writes == Writes::Appends && !dangling) {
            EXPECT_TRUE(written.starts_with(kOld)) << written;
            EXPECT_GT(written.size(), kOld.size()) << "nothing was appended";
        } else {
            EXPECT_FALSE(written.empty());
            EXPECT_EQ(written.find("precious"), std::string::npos) << "the old file was not replaced";
        }
        EXPECT_TRUE(fs::is_symlink(dir.path() / output().name)) << "the link still leads there";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OutputLinks, ::testing::ValuesIn(kOutputs), [](const auto& test) {
    std::string name = test.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// Run as a BBS's own user, the door follows that user's links and root's, and no other's.
TEST(OutputLinksOfAnotherUser, TheDoorOfAnOrdinaryUserFollowsItsOwnLinksAndRootsOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
    struct Case {
        const char* what;
        uid_t owner;
        bool followed;
    };
    const uid_t stranger = ordinaryUid() == 1 ? 2 : 1;
    const Case cases[] = {
        {"the door's own user", ordinaryUid(), true}, {"root", 0, true}, {"a third user", stranger, false}};
    ReachableDirectory top;
    const fs::path dir = top.path() / "vandara";
    fs::create_directory(dir);
    const auto failure = installDataFiles(dir);
    ASSERT_FALSE(failure) << *failure;
    fs::create_directory(top.path() / "web");
    giveToOrdinaryUser(top.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = top.path() / "web" / "todaycal.asc";
        fs::remove(target);
        fs::remove(dir / "todaycal.asc");
        fs::create_symlink(target, dir / "todaycal.asc");
        ASSERT_EQ(::lchown((dir / "todaycal.asc").c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ProgramOptions options;
        options.unprivileged = true;
        options.environment = {{"VANDARA_LOG", "none"}};
        const ProgramRun run = runProgram(dir, {"/TODAYBULL"}, options);
        EXPECT_EQ(run.status, c.followed ? 0 : 1) << run.out << run.err;
        EXPECT_EQ(fs::exists(target), c.followed) << run.out;
    }
}

}  // namespace
}  // namespace vandara::test
