// The installer, run as the real vandara-setup program.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "storage/record_store.h"
#include "storage/sqlite_engine.h"
#include "support/child_process.h"
#include "support/data_files_fixture.h"
#include "support/ordinary_user.h"
#include "support/program_run.h"
#include "support/test_database.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

struct SetupRun {
    int status;
    std::string output;  // standard output and standard error together
};

// An argument as the shell passes it on untouched.
std::string quoted(const std::string& argument) {
    std::string out = "'";
    for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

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

// Every data file opens as the program opens it, the delivered control record in CONTROL.DAT.
void expectTheDeliveredFilesOpen() {
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        EXPECT_EQ(rt::errorCode(), 0) << entry.label << " - " << rt::errorText();
    }
    clear(CTL);
    files::CONTROL.get(1);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(CTL.s32BasicColors[4], 7);
    EXPECT_EQ(CTL.s32AnsiColors[4], 4);
}

TEST(VandaraSetup, MakesTheDirectoryAndFilesTheProgramOpens) {
    TempDirectory top;
    const fs::path dir = top.path() / "bbs" / "vandara";
    const SetupRun run = runSetup(dir.string());
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : kDataFiles) EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    EXPECT_EQ(contents(dir)["VANDARA.LOG"], "") << "the session log is made empty beside them";
    EXPECT_EQ(contents(dir).size(), 6u) << "no journal or other files are left behind";

    top.enter();
    fs::current_path(dir);
    expectTheDeliveredFilesOpen();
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

    TempDirectory keptLog;
    std::ofstream(keptLog.path() / "VANDARA.LOG") << "a log of earlier runs\n";
    ASSERT_EQ(runSetup(keptLog.path().string()).status, 0);
    EXPECT_EQ(contents(keptLog.path())["VANDARA.LOG"], "a log of earlier runs\n") << "a log that is there is kept";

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
        {"a database without its URI", "--database", "usage: vandara-setup DIR"},
        {"a directory and a database", "a --database b", "usage: vandara-setup DIR"},
        {"a copy without a database", "--copy a", "usage: vandara-setup DIR"},
        {"an option of no use", "--databases b", "usage: vandara-setup DIR"},
        {"a server that cannot be reached",
         "--database " + quoted("host=" + (dir.path() / "nowhere").string() + " password=s3cret-word"),
         "cannot use the database: CANNOT REACH THE DATABASE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SetupRun run = runSetup(c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_EQ(contents(dir.path()).size(), 1u);
    EXPECT_EQ(runSetup("--database " + quoted("host=/nowhere password=s3cret-word")).output.find("s3cret"),
              std::string::npos)
        << "no password is shown";
}

// On a database: the tables of a schema of the test's own.
class VandaraSetupOnADatabase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(schema.failure(), ""); }

    // The tables of the schema, by name.
    std::string tables() const {
        return schema.sql("SELECT string_agg(tablename, ' ' ORDER BY tablename) FROM pg_tables WHERE schemaname = '" +
                          schema.name() + "'");
    }

    TestSchema schema;
};

TEST_F(VandaraSetupOnADatabase, MakesTheTablesTheProgramOpensOnceAndOnlyOnce) {
    const SetupRun run = runSetup("--database " + quoted(schema.setting()));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "created CONTROL.DAT in the database\ncreated USERS.DAT in the database\ncreated ITEMS.DAT in the "
              "database\ncreated MEMO.DAT in the database\ncreated CAL.DAT in the database\n");
    EXPECT_EQ(tables(), "cal control items memo users vandara_holds vandara_meta vandara_saves");

    TempDirectory dir;
    dir.enter();
    expectTheDeliveredFilesOpen();
    for (const auto& entry : files::openingOrder()) entry.file.close();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no data file is made";

    const SetupRun again = runSetup("--database " + quoted(schema.setting()));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("the table control already exists in the database; nothing was changed"),
              std::string::npos)
        << again.output;
    EXPECT_EQ(schema.sql("SELECT count(*) FROM control"), "1");
}

TEST_F(VandaraSetupOnADatabase, MakesAllTheTablesOrNone) {
    schema.sql("CREATE TABLE cal (sysops_own text)");
    const SetupRun run = runSetup("--database " + quoted(schema.setting()));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("the table cal already exists in the database; nothing was changed"), std::string::npos)
        << run.output;
    EXPECT_EQ(tables(), "cal") << "the four tables made before it are gone again";
}

// Every record of a file with its number, in record-number order, as the engine reads it.
std::vector<std::pair<int64_t, std::string>> everyRecord(const rt::RecordLayout& layout, const std::string& path,
                                                         const std::string& database) {
    std::vector<unsigned char> buffer(layout.size);
    rt::RecordFile file(layout, path, buffer.data(), rt::makeEngine(layout, database));
    file.open();
    EXPECT_EQ(rt::errorCode(), 0) << path << ": " << rt::errorText();
    std::vector<std::pair<int64_t, std::string>> records;
    file.setToStart();
    while (file.next(), rt::errorCode() == 0)
        records.emplace_back(file.pointer(), std::string(buffer.begin(), buffer.end()));
    return records;
}

TEST_F(VandaraSetupOnADatabase, CopyMovesEveryRecordUnderItsNumberInOneTransaction) {
    TempDirectory source;
    ASSERT_FALSE(installDataFiles(source.path()));
    {
        ItemRecord item;
        rt::RecordFile items(itemsLayout, source.file("ITEMS.DAT"), &item, rt::makeSqliteEngine(itemsLayout));
        MemoRecord memo;
        rt::RecordFile texts(memoLayout, source.file("MEMO.DAT"), &memo, rt::makeSqliteEngine(memoLayout));
        items.open();
        texts.open();
        for (int32_t id = 1; id <= 30; ++id) {
            clear(item);
            item.ilID = id;
            item.s40UserName = id % 2 ? "Vandara_Sysop" : "JANE DOE:TOWN";
            item.ilEventDate = 69765 + id % 4;
            item.ilEventTime = id % 3 ? 6480001 : 0;
            item.s70Desc = "Item " + std::to_string(id);
            items.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
            if (id % 5 == 0) {
                clear(memo);
                memo.ilID = id;
                memo.s70Line[0] = "Text of " + std::to_string(id);
                texts.add();
            }
        }
        for (const rt::RecordPointer gone : {5, 30}) {  // the last one too: 30 stays handed out
            items.get(gone);
            items.remove();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        }
        items.setMeta("import/holidays.ics//new-year@example.org", "1 0123456789abcdef Sysop");
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
    const std::string copy = "--copy " + quoted(source.path().string()) + " --database " + quoted(schema.setting());

    std::filesystem::rename(source.path() / "MEMO.DAT", source.path() / "MEMO.OLD");
    const SetupRun broken = runSetup(copy);
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("MEMO.DAT - FILE NOT FOUND"), std::string::npos) << broken.output;
    EXPECT_EQ(tables(), "") << "the files copied before it are gone again";
    std::filesystem::rename(source.path() / "MEMO.OLD", source.path() / "MEMO.DAT");

    const SetupRun run = runSetup(copy);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("copied ITEMS.DAT: 28 records"), std::string::npos) << run.output;
    for (const auto& entry : files::openingOrder()) {
        SCOPED_TRACE(entry.file.fileName());
        EXPECT_EQ(everyRecord(entry.file.layout(), entry.file.fileName(), schema.setting()),
                  everyRecord(entry.file.layout(), source.file(entry.file.fileName()), ""));
    }
    EXPECT_EQ(schema.sql("SELECT count(*) FROM control") + schema.sql("SELECT count(*) FROM items") +
                  schema.sql("SELECT count(*) FROM memo"),
              "1286");

    ItemRecord item;
    clear(item);
    item.ilID = 31;
    rt::RecordFile items(itemsLayout, "ITEMS.DAT", &item, rt::makeEngine(itemsLayout, schema.setting()));
    items.open();
    items.add();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_EQ(items.pointer(), 31) << "no record number is handed out twice";
    clear(item);
    item.ilEventDate = 69765 + 3;
    items.set(ITM_DateTimeKey);
    items.next();
    EXPECT_EQ(items.pointer(), 3) << "the keys were made from the records";
    std::vector<rt::MetaEntry> imported;
    items.metaEntries("import/", imported);
    EXPECT_EQ(imported, (std::vector<rt::MetaEntry>{{"import/holidays.ics//new-year@example.org",
                                                     "1 0123456789abcdef Sysop"}}))
        << "what an import keeps track of comes along";
    items.close();

    const SetupRun again = runSetup(copy);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("the table control already exists in the database; nothing was changed"),
              std::string::npos)
        << again.output;
}

// A copy from files that nodes are using is refused, and leaves the database as it was: a node
// writing a file (a lock the copy cannot take), a node holding a record. Into a database that
// nodes use, the tables are there already.
TEST_F(VandaraSetupOnADatabase, CopyFromFilesNodesAreUsingIsRefused) {
    TempDirectory source;
    ASSERT_FALSE(installDataFiles(source.path()));
    const std::string copy = "--copy " + quoted(source.path().string()) + " --database " + quoted(schema.setting());

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(source.file("ITEMS.DAT").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const SetupRun writing = runSetup(copy);
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(writing.status, 1);
    EXPECT_NE(writing.output.find("ITEMS.DAT - a node is writing it: stop every node before a copy; nothing was "
                                  "changed"),
              std::string::npos)
        << writing.output;
    EXPECT_EQ(tables(), "");

    ChildProcess holder([&](ChildProcess& self) {
        ControlRecord control;
        rt::RecordFile file(controlLayout, source.file("CONTROL.DAT"), &control, rt::makeSqliteEngine(controlLayout));
        file.open();
        file.hold();
        file.get(1);
        self.sendToParent(rt::errorCode());
        self.receiveFromParent();
        return 0;
    });
    ASSERT_EQ(holder.receiveFromChild(), 0);
    const SetupRun holding = runSetup(copy);
    holder.sendToChild(0);
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(holding.status, 1);
    EXPECT_NE(holding.output.find("CONTROL.DAT - a node holds one of its records: stop every node"), std::string::npos)
        << holding.output;
    EXPECT_EQ(tables(), "");

    const SetupRun run = runSetup(copy);
    EXPECT_EQ(run.status, 0) << run.output;
    const SetupRun inUse = runSetup(copy);
    EXPECT_EQ(inUse.status, 1);
    EXPECT_NE(inUse.output.find("already exists in the database; nothing was changed"), std::string::npos)
        << inUse.output;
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

// The files take the group of a directory it may write, and the group may write them too; so does
// the session log.
TEST(VandaraSetup, ADirectoryItsGroupMayWriteSharesTheFilesWithThatGroup) {
    TempDirectory top;
    for (const bool groupWrites : {true, false}) {
        SCOPED_TRACE(groupWrites ? "group-writable" : "not group-writable");
        const fs::path dir = top.path() / (groupWrites ? "shared" : "private");
        fs::create_directory(dir);
        if (geteuid() == 0) {
            ASSERT_EQ(::chown(dir.c_str(), static_cast<uid_t>(-1), ordinaryGid()), 0);
        }
        ::chmod(dir.c_str(), groupWrites ? 0775 : 0755);
        ASSERT_EQ(runSetup(dir.string()).status, 0);
        std::vector<std::string> names(std::begin(kDataFiles), std::end(kDataFiles));
        names.push_back("VANDARA.LOG");
        for (const std::string& name : names) {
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
    // The record files are opened by their whole path, every directory on it passed through.
    ReachableDirectory top;
    const fs::path dir = top.path() / "vandara";
    fs::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), 0, ordinaryGid()), 0);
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
