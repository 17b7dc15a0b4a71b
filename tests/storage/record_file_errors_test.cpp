// What a record file reports on each engine for files that are missing, foreign, read-only,
// damaged or full, and for key indexes that are missing or built for other keys.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "record_file_fixture.h"
#include "support/child_process.h"
#include "support/integrity_check.h"
#include "support/ordinary_user.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;
using namespace rt::err;

// Runs SQL on a file the way a sysop would with the sqlite3 shell.
int sqliteShell(const std::string& path, const std::string& sql) {
    // The shell sees the path in single quotes and the SQL in double quotes, so the SQL may hold
    // single-quoted values but no double quote, dollar sign or backquote. Output is thrown away; a
    // caller learns of a failure only from the returned status, which is not 0.
    const std::string command = "sqlite3 '" + path + "' \"" + sql + "\" >/dev/null 2>&1";
    return std::system(command.c_str());
}

// The tests that need no open file: a directory, and on PostgreSQL a schema, of their own.
class RecordFileOpen : public ::testing::TestWithParam<Engine> {
protected:
    // The schema is made only for PostgreSQL, so in the tests below a filled optional means that
    // engine.
    void SetUp() override {
        if (GetParam() != Engine::Postgres) return;
        schema.emplace();
        ASSERT_EQ(schema->failure(), "");
    }
    void TearDown() override { schema.reset(); }

    std::optional<TestSchema> schema;
    TempDirectory dir;
    // Built from the directory, so it has to stay declared after it: members are initialized in
    // the order of their declaration.
    const std::string path = dir.file("TEST.DAT");
};

// A file of SQLite's own kind of trouble.
class SqliteFileTest : public RecordFileTest {
protected:
    // Fixes the engine in place of the test parameter, so tests on this fixture are written with
    // TEST_F and run once.
    Engine engine() const override { return Engine::Sqlite; }
};

// The stream is a temporary, so the bytes are flushed and the file closed by the end of the
// statement, before any caller opens it. A file already there is overwritten.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The walk over the directory holds a descriptor of its own, which is counted too. The number is
// therefore good for comparing two calls, not as an exact count.
size_t openDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_P(RecordFileOpen, RefusesFilesThatAreMissingOrNotOurs) {
    // Same record size and same keys as the test layout: only the name differs, so a refusal can
    // come from nothing but the name.
    constexpr rt::RecordLayout otherKind{"OTHER", sizeof(TestRecord), testKeys};
    struct Case {
        const char* what;
        std::function<void()> make;
        int code;
        std::string text;
    };
    const auto ourFileOfAnotherKind = [&] { rt::createRecordFile(otherKind, path); };
    const std::vector<Case> sqliteCases = {
        {"missing", [] {}, kFileNotFound, "FILE NOT FOUND"},
        {"empty", [&] { writeFile(path, ""); }, kNotOurFile, "NOT A VANDARA DATA FILE"},
        {"garbage", [&] { writeFile(path, std::string(5000, '\x9c')); }, kNotOurFile, "NOT A VANDARA DATA FILE"},
        {"a directory", [&] { fs::create_directory(path); }, kNotOurFile, "NOT A VANDARA DATA FILE"},
        {"another SQLite database", [&] { sqliteShell(path, "CREATE TABLE t(x)"); }, kNotOurFile,
         "NOT A VANDARA DATA FILE"},
        {"our file of another kind", ourFileOfAnotherKind, kNotOurFile, "NOT A VANDARA TEST FILE"},
    };
    // These run in the loop below, each after the schema has been dropped and made again. That is
    // why the second case may drop the schema altogether without harming the ones after it.
    const std::vector<Case> postgresCases = {
        {"missing", [] {}, kFileNotFound, "FILE NOT FOUND"},
        {"no such schema", [&] { schema->sql("DROP SCHEMA " + schema->name() + " CASCADE"); }, kFileNotFound,
         "FILE NOT FOUND"},
        {"a table of someone else's", [&] { schema->sql("CREATE TABLE test (x int)"); }, kNotOurFile,
         "NOT A VANDARA DATA FILE"},
        {"our file of another kind", ourFileOfAnotherKind, kNotOurFile, "NOT A VANDARA TEST FILE"},
    };
    for (const Case& c : GetParam() == Engine::Sqlite ? sqliteCases : postgresCases) {
        SCOPED_TRACE(c.what);
        if (schema)
            schema->sql("DROP SCHEMA IF EXISTS " + schema->name() + " CASCADE; CREATE SCHEMA " + schema->name());
        // Removes a directory as well as a file, since one of the cases puts a directory at this
        // path.
        fs::remove_all(path);
        c.make();
        TestRecord buffer{};
        rt::RecordFile file(testLayout, path, &buffer);
        // Taken after the case has made its file and before the open, so that a difference can
        // only come from the open itself.
        const size_t descriptors = openDescriptors();
        file.open();
        EXPECT_EQ(rt::errorCode(), c.code);
        EXPECT_EQ(rt::errorText(), c.text);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(openDescriptors(), descriptors) << "a refused file is let go";
        file.next();
        EXPECT_EQ(rt::errorCode(), kFileNotOpen);
        EXPECT_EQ(rt::errorText(), "FILE NOT OPEN");
    }
    // The last case leaves a file of another kind behind. It is cleared away so that the open
    // below meets nothing at all, and anything found afterwards was made by that open.
    if (schema) schema->sql("DROP SCHEMA IF EXISTS " + schema->name() + " CASCADE; CREATE SCHEMA " + schema->name());
    fs::remove_all(path);
    TestRecord buffer{};
    rt::RecordFile(testLayout, path, &buffer).open();
    EXPECT_FALSE(fs::exists(path)) << "opening never creates a file";
    if (schema) {
        EXPECT_EQ(schema->sql("SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema->name() + "'"), "0");
    }
}

// The existing file is deliberately not one of ours: creating has to refuse whatever stands there
// and leave its content alone. The second half repeats this with a file made by the same call a
// moment before.
TEST_P(RecordFileOpen, CreatingRefusesAnExistingFile) {
    if (GetParam() == Engine::Sqlite) {
        writeFile(path, "keep me");
    } else {
        schema->sql("CREATE TABLE test (x text); INSERT INTO test VALUES ('keep me')");
    }
    rt::createRecordFile(testLayout, path);
    EXPECT_EQ(rt::errorCode(), kFileExists);
    if (GetParam() == Engine::Sqlite) {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    } else {
        EXPECT_EQ(schema->sql("SELECT x FROM test"), "keep me");
        // to_regclass gives NULL for a table that does not exist, so "t" shows that the refused
        // creation left no table of that name behind either.
        EXPECT_EQ(schema->sql("SELECT to_regclass('vandara_meta') IS NULL"), "t") << "nothing was made";
    }

    rt::createRecordFile(testLayout, dir.file("OTHER.DAT"));
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    rt::createRecordFile(testLayout, dir.file("OTHER.DAT"));
    EXPECT_EQ(rt::errorCode(), kFileExists) << "a file made before";
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordFileOpen, everyEngine(), engineName);

// A read-only SQLite file needs a user its permissions apply to: root ignores them, so a child
// drops to the ordinary user first, on a copy of the file where that user can reach it. On
// PostgreSQL the station logs in as a role that may only read.
TEST_P(RecordFileTest, AReadOnlyFileIsReportedAndStaysUnchanged) {
    addAll({makeRecord("kept", 1)});
    file.close();
    // Tells its outcome by number, because on SQLite it runs in a child process whose exit status
    // is all the parent sees: 0 is success, 11 to 14 name the step that went wrong, and 10 is kept
    // for a failed change of user.
    const auto readOnlyStation = [&](const std::string& at) {
        TestRecord record{};
        rt::RecordFile readOnly(testLayout, at, &record);
        readOnly.open();
        // Read-only is a message here and not a refusal: the file is open after it, and the get
        // that follows has to succeed.
        if (rt::errorText() != "FILE OPENED READ-ONLY") return 11;
        readOnly.get(rt::RecordPointer{1});
        if (rt::errorCode() != 0 || nameOf(record) != "kept") return 12;
        record = makeRecord("new", 2);
        readOnly.add();
        if (rt::errorCode() != kFileReadOnly) return 13;
        // Gets the record again after the refused add, so that the rewrite has a record to work on
        // and is refused for the file being read-only.
        readOnly.get(rt::RecordPointer{1});
        readOnly.rewrite();
        return rt::errorCode() == kFileReadOnly ? 0 : 14;
    };
    if (engine() == Engine::Sqlite) {
        ReachableDirectory reachable;
        const std::string copy = reachable.file("TEST.DAT");
        fs::copy_file(path(), copy);
        giveToOrdinaryUser(reachable.path());
        ASSERT_EQ(chmod(copy.c_str(), 0444), 0);
        ChildProcess child([&](ChildProcess&) {
            if (!becomeOrdinaryUser()) return 10;
            return readOnlyStation(copy);
        });
        EXPECT_EQ(child.wait(), 0);
        // Write permission comes back before the parent opens the copy, which has to open without
        // the read-only report.
        chmod(copy.c_str(), 0644);
        TestRecord record{};
        rt::RecordFile kept(testLayout, copy, &record);
        kept.open();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        kept.setToStart();
        kept.next();
        EXPECT_EQ(nameOf(record), "kept");
        kept.next();
        EXPECT_EQ(rt::errorCode(), kRecordNotAvailable) << "no record was added";
        kept.close();
    } else {
        // Roles belong to the whole PostgreSQL server and not to a schema, so the name is derived
        // from the schema's to keep it apart from others, and a role left by a run that broke off
        // is dropped first.
        const std::string reader = schema->name() + "_reader";
        schema->sql("DROP ROLE IF EXISTS " + reader + "; CREATE ROLE " + reader + " LOGIN; GRANT USAGE ON SCHEMA " +
                    schema->name() + " TO " + reader + "; GRANT SELECT ON ALL TABLES IN SCHEMA " + schema->name() +
                    " TO " + reader);
        // The station finds its database through this variable. It points to the reading role just
        // for the call below and is set back before the fixture's own file is opened again.
        setenv("VANDARA_DATABASE", schema->setting(reader).c_str(), 1);
        EXPECT_EQ(readOnlyStation(path()), 0);
        setenv("VANDARA_DATABASE", schema->setting().c_str(), 1);
        // PostgreSQL refuses to drop a role that still holds privileges; DROP OWNED takes the
        // grants away first.
        schema->sql("DROP OWNED BY " + reader + "; DROP ROLE " + reader);
        file.open();
        file.setToStart();
        EXPECT_EQ(walk(true).size(), 1u);
    }
}

TEST_P(RecordFileTest, ADroppedKeyIndexAsksForARebuildThatRestoresIt) {
    const auto pointers = addAll({makeRecord("b", 2), makeRecord("a", 1), makeRecord("c", 3)});
    file.close();
    // On PostgreSQL the function that writes look at the holds with goes too.
    ASSERT_NO_FATAL_FAILURE(storeSql("DROP INDEX key_NumberKey",
                                     "DROP INDEX test_numberkey; DROP FUNCTION vandara_drop_hold(text, bigint, text, "
                                     "bigint, boolean, boolean)"));

    file.open();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt);
    EXPECT_EQ(rt::errorText(), "KEY FILE MUST BE REBUILT");
    file.setToStart(NumberKey);
    file.next();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt) << "nothing works before the rebuild";

    file.close();
    file.build();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.close();
    file.open();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.setToStart(NumberKey);
    // Added as b 2, a 1, c 3, so the order by number is the second, the first and the third
    // pointer. A walk in record order would give another result.
    EXPECT_EQ(walk(true), (std::vector{pointers[1], pointers[0], pointers[2]}));
    // The name key takes no notice of case, so "A" clashes with the stored "a" although its
    // number, 9, is new.
    buffer = makeRecord("A", 9);
    file.add();
    EXPECT_EQ(rt::errorCode(), kDuplicateKey) << "the unique key works again";
    file.get(pointers[0]);
    buffer = makeRecord("b", 20);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << "and so do writes: " << rt::errorText();
    if (engine() == Engine::Sqlite) {
        EXPECT_EQ(integrityCheck(path()), "ok");
    }
}

TEST_P(RecordFileTest, KeysDefinedDifferentlyAskForARebuild) {
    const auto pointers = addAll({makeRecord("b", 2, "y"), makeRecord("a", 1, "x")});
    file.close();
    // The same records, read by a program whose name key is no longer case-insensitive and which
    // has a new key on the tag alone.
    static constexpr rt::KeyPart tagOnly[] = {{12, 4, rt::FieldType::String}};
    static constexpr rt::KeyDefinition CaseName{"NameKey", nameParts, true, false, true};
    static constexpr rt::KeyDefinition TagOnlyKey{"TagOnlyKey", tagOnly, false, false, false};
    static constexpr const rt::KeyDefinition* keys[] = {&CaseName, &NumberKey, &TagOnlyKey};
    // Keeps the file's name and record size, so the file is recognized as its own and only the
    // keys are found to differ.
    static constexpr rt::RecordLayout changed{"TEST", sizeof(TestRecord), keys};
    TestRecord record{};
    rt::RecordFile other(changed, path(), &record);
    other.open();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt);
    other.build();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    other.open();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    // The tags are "y" for the first record and "x" for the second, so the last one by tag is
    // pointers[0]. Reading it backwards from the end shows that the rebuild made the new key and
    // filled it.
    other.setToEnd(TagOnlyKey);
    other.previous();
    EXPECT_EQ(other.pointer(), pointers[0]);
    record = makeRecord("A", 5);
    other.add();
    EXPECT_EQ(rt::errorCode(), 0) << "names now differ by case";
    other.close();

    // The rebuild put the other program's keys in place of the first one's instead of adding to
    // them, so two programs with different keys cannot take turns on a file without a rebuild each
    // time.
    file.open();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt) << "and the first program asks again";
}

// A key's condition is part of its definition: another value, or none, is another key.
TEST_P(RecordFileTest, AKeyConditionDefinedDifferentlyAsksForARebuild) {
    addAll({makeRecord("a", 1, "x"), makeRecord("b", 2, "y")});
    file.close();
    // Both variants keep the key's name and its parts; the condition is all that differs, so the
    // check has to compare it too.
    static constexpr rt::KeyCondition otherValue{tagParts[0], "y"};
    static constexpr rt::KeyDefinition OtherValueKey{"OpenKey", numberParts, false, false, false, otherValue};
    static constexpr rt::KeyDefinition NoConditionKey{"OpenKey", numberParts, false, false, false};
    static constexpr const rt::KeyDefinition* otherValueKeys[] = {&NameKey, &NumberKey, &TagKey, &OtherValueKey};
    static constexpr const rt::KeyDefinition* noConditionKeys[] = {&NameKey, &NumberKey, &TagKey, &NoConditionKey};
    // Named as spans because bare arrays in a braced list would turn into pointers and lose their
    // length, which the layout needs.
    for (const auto keys : {std::span<const rt::KeyDefinition* const>(otherValueKeys),
                            std::span<const rt::KeyDefinition* const>(noConditionKeys)}) {
        const rt::RecordLayout changed{"TEST", sizeof(TestRecord), keys};
        TestRecord record{};
        rt::RecordFile other(changed, path(), &record);
        other.open();
        EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt);
    }
    file.open();
    EXPECT_EQ(rt::errorCode(), 0) << "the file is still the first program's";
}

TEST_P(RecordFileTest, ARebuildThatMeetsDuplicatesChangesNothing) {
    addAll({makeRecord("a", 1), makeRecord("b", 2)});
    file.close();
    // Someone edits the stored bytes by hand so that two names clash, with the index gone.
    ASSERT_NO_FATAL_FAILURE(storeSql(
        "DROP INDEX key_NameKey; UPDATE records SET data = (SELECT data FROM records WHERE id = 1) WHERE id = 2",
        "DROP INDEX test_namekey; UPDATE test SET data = (SELECT data FROM test WHERE id = 1) WHERE id = 2"));
    // Both records now hold the name "a", so the unique name key cannot be made. The rebuild has
    // to give up as a whole: the open after it still finds the key missing and asks again.
    file.build();
    EXPECT_EQ(rt::errorCode(), kDuplicateKey);
    file.open();
    EXPECT_EQ(rt::errorCode(), kKeyFileMustBeRebuilt) << "the file is as it was before the rebuild";
    if (engine() == Engine::Sqlite) {
        EXPECT_EQ(integrityCheck(path()), "ok");
    }
}

// A damaged record stops a get or a walk that meets it with 91; the buffer keeps what it held and
// the sound records still read.
TEST_P(RecordFileTest, DamagedRecordsAreReportedNotPassedOn) {
    struct Case {
        const char* what;
        std::string sqlite, postgres;  // the damage: the damaged record's number follows
    };
    const Case cases[] = {
        {"a record of two bytes", "UPDATE records SET data = x'0102' WHERE id = ",
         "UPDATE test SET data = '\\x0102'::bytea WHERE id = "},
        {"a record stored as text", "UPDATE records SET data = 'text' WHERE id = ",
         "UPDATE test SET data = convert_to('text', 'UTF8') WHERE id = "},
        // Found by the record-file fuzzer: record number 0 stands for no record.
        {"a record numbered 0", "UPDATE records SET id = 0 WHERE id = ", "UPDATE test SET id = 0 WHERE id = "},
        {"a record numbered below 0", "UPDATE records SET id = -5 WHERE id = ", "UPDATE test SET id = -5 WHERE id = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied file, since the one before left a damaged record in it,
        // and the file is closed while the damage is done from outside.
        file.open();
        file.empty();
        const auto p = addAll({makeRecord("a", 1), makeRecord("b", 2)});
        file.close();
        ASSERT_NO_FATAL_FAILURE(storeSql(c.sqlite + std::to_string(p[1]), c.postgres + std::to_string(p[1])));
        file.open();
        ASSERT_EQ(rt::errorCode(), 0);
        // Walks in record order when no key is given, otherwise in the order of the key.
        const auto walkMeetsIt = [&](const rt::KeyDefinition* key) {
            key ? file.setToStart(*key) : file.setToStart();
            // Two records and the end make three steps at most. A record renumbered to 0 or -5
            // comes before "a" in record order, so the first step may already fail; the others are
            // met after "a". Running off the end without an error of damage fails too, as its code
            // is not kFileDamaged.
            for (int step = 0; step < 3; ++step) {
                const TestRecord before = buffer;
                file.next();
                if (rt::errorCode() == 0) {
                    EXPECT_EQ(nameOf(buffer), "a") << "only the sound record";
                    continue;
                }
                EXPECT_EQ(rt::errorCode(), kFileDamaged);
                EXPECT_EQ(rt::errorText(), "DATA FILE IS DAMAGED");
                EXPECT_TRUE(sameBytes(buffer, before));
                return;
            }
            ADD_FAILURE() << "the walk passed the damaged record";
        };
        walkMeetsIt(nullptr);
        walkMeetsIt(&NumberKey);
        // Record 0 stands for no record, and p[1] is either damaged or, once renumbered, no longer
        // there. The codes may differ, so the test asks only that neither reads as a success.
        for (const rt::RecordPointer damaged : {rt::RecordPointer{0}, p[1]}) {
            file.get(damaged);
            EXPECT_NE(rt::errorCode(), 0) << "record " << damaged;
        }
        file.get(p[0]);
        EXPECT_EQ(rt::errorCode(), 0) << "the other records still read";
        file.close();
    }
}

// A file-size limit stands in for a full disk: with SIGXFSZ ignored, as the program has it, writes
// past the limit fail as on a full one. Adds one by one and in batches of 25: the add or batch
// that meets the limit keeps nothing, everything before it stays.
TEST_F(SqliteFileTest, AFullDiskStopsWritesWithAClearErrorAndLosesNothingWritten) {
    for (const int batchSize : {1, 25}) {
        SCOPED_TRACE(batchSize == 1 ? "one by one" : "in batches");
        file.empty();
        file.close();
        ChildProcess writer([&](ChildProcess& self) {
            // By default the signal would kill the process at the first write past the limit;
            // ignored, the write fails with an error instead. Signal and limit are set in the
            // child, so the parent can go on writing files of any size.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 * 1024, 256 * 1024};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            TestRecord record{};
            rt::RecordFile full(testLayout, path(), &record);
            full.open();
            std::vector<int32_t> batch;
            for (int32_t i = 1; i < 1000000; ++i) {
                // An empty list marks the start of a group, so a batch is begun before records 1,
                // 26, 51 and so on.
                if (batch.empty() && batchSize > 1) full.beginBatch();
                record = makeRecord("n" + std::to_string(i), i);
                full.add();
                if (rt::errorCode() == 0) batch.push_back(i);
                // Numbers are reported only once their writes are final. With batches of 25,
                // records 1 to 24 are just remembered; the 25th add ends the batch, and all 25 are
                // sent if that end succeeded. If it failed, none is sent and its error is handled
                // below.
                if (rt::errorCode() == 0 && static_cast<int>(batch.size()) == batchSize) {
                    if (batchSize > 1) full.endBatch();
                    if (rt::errorCode() == 0)
                        for (const int32_t n : batch) self.sendToParent(n);
                    batch.clear();
                }
                if (rt::errorCode() != 0) {
                    // Record numbers start at 1, so a negative value on the same channel can only
                    // be the error code.
                    self.sendToParent(-rt::errorCode());
                    return rt::errorText() == path() + " - DISK FULL" ? 0 : 11;
                }
            }
            return 12;
        });
        std::set<int64_t> added;
        int64_t failure = 0;
        while (auto value = writer.receiveFromChild()) {
            if (*value < 0)
                failure = -*value;
            else
                added.insert(*value);
        }
        EXPECT_EQ(writer.wait(), 0) << "the error names the file";
        EXPECT_EQ(failure, kDiskFull);
        ASSERT_FALSE(added.empty());

        EXPECT_EQ(integrityCheck(path()), "ok");
        file.open();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        file.setToStart(NumberKey);
        std::set<int64_t> stored;
        // The comma makes the step part of the condition: each round reads first and then looks at
        // the error code.
        while (file.next(), rt::errorCode() == 0) {
            int32_t n = 0;
            std::memcpy(&n, buffer.number, 4);
            stored.insert(n);
        }
        // Equal sets prove both sides: no record that was reported as written is missing, and none
        // of the add or batch that failed has stayed.
        EXPECT_EQ(stored, added);
    }
}

// Another process writing (a sysop's sqlite3 shell or psql, a backup) keeps a lock on the file: a
// write waits for it as long as the lock wait, then says the file is locked and writes nothing.
TEST_P(RecordFileTest, AWriteWaitsForAnotherWritersLockAndThenSaysTheFileIsLocked) {
    std::function<void()> unlock;
    if (engine() == Engine::Sqlite) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take none before its first
        // write, and the add below would go through.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        unlock = [other] {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        };
    } else {
        PGconn* other = PQconnectdb(schema->setting().c_str());
        // This mode conflicts with the lock that every PostgreSQL write takes on its table, but
        // not with reads. It lasts as long as the transaction, so the connection stays open until
        // unlock runs.
        PGresult* locked = PQexec(other, "BEGIN; LOCK TABLE test IN EXCLUSIVE MODE");
        ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(other);
        PQclear(locked);
        unlock = [other] {
            PQclear(PQexec(other, "COMMIT"));
            PQfinish(other);
        };
    }
    // Cut to a tenth of a second so that the refusals come quickly. The setting is not tied to
    // this file, so it is put back to ten seconds below.
    rt::setLockWait(std::chrono::milliseconds(100));
    buffer = makeRecord("a", 1);
    file.add();
    EXPECT_EQ(rt::errorCode(), kFileLocked);
    EXPECT_EQ(rt::errorText(), "FILE LOCKED BY ANOTHER STATION");
    if (engine() == Engine::Sqlite) {
        // SQLite takes a file's write lock when a batch begins; PostgreSQL locks each record written.
        file.beginBatch();
        EXPECT_EQ(rt::errorCode(), kFileLocked);
        EXPECT_FALSE(file.inBatch());
    }
    unlock();
    // The same record again, without filling the buffer anew: the refused add has to have left it
    // as it was. The refused batch is not open either, so this write stands on its own.
    file.add();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    rt::setLockWait(std::chrono::seconds(10));
    file.setToStart();
    EXPECT_EQ(walk(true).size(), 1u) << "the refused write wrote nothing";
}

}  // namespace
}  // namespace vandara::test
