// The board's identity: made with the data files, the same for every station of the board,
// moved with the files into a database, and made at the first start for files that have none.
#include <sqlite3.h>

#include <regex>
#include <set>

#include "data/board.h"
#include "support/child_process.h"
#include "support/data_files_fixture.h"

namespace vandara::test {
namespace {

// Without SQLITE_OPEN_CREATE a wrong path fails here instead of making a new, empty database. A
// failed ASSERT_EQ leaves only this helper, not the test that called it.
void sqlite(const std::string& file, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

bool isUuid(const std::string& text) {
    // The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
    // fourth with 8, 9, a or b. regex_match must cover the whole text, so extra characters before
    // or after fail too.
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, uuid);
}

class BoardIdentity : public OnEachEngine<DataFilesTest> {
protected:
    // The identity another station (a process of its own, on another node) finds.
    static std::string seenByAnotherStation() {
        ChildProcess station([](ChildProcess& self) {
            rt::setStationNode(7);
            if (!openedAll()) return 10;
            const std::string identity = boardIdentity();
            // The channel to the parent carries one number per message, so a UUID travels as 36
            // messages, one for each character.
            for (char c : identity) self.sendToParent(c);
            return 0;
        });
        std::string identity;
        while (const auto c = station.receiveFromChild()) identity += static_cast<char>(*c);
        // The loop above ends when the child has nothing more to send, and only then is its status
        // collected. A station that could not open the files sends nothing and ends with 10, which
        // fails here.
        EXPECT_EQ(station.wait(), 0);
        return identity;
    }
};

TEST_P(BoardIdentity, IsMadeWithTheFilesAndTheSameForEveryStation) {
    const std::string identity = boardIdentity();
    EXPECT_TRUE(isUuid(identity)) << identity;
    EXPECT_EQ(files::CONTROL.note(kBoardNote), identity) << "kept as it was made";
    EXPECT_EQ(seenByAnotherStation(), identity);
    EXPECT_EQ(boardIdentity(), identity);
}

TEST_P(BoardIdentity, FilesWithoutOneGetOneThatStays) {
    // The note is deleted from storage directly while this station has the files closed, so that
    // openAll meets files that look as if they never had an identity.
    closeAll();
    if (GetParam() == Engine::Postgres)
        schema->sql("DELETE FROM vandara_meta WHERE name = 'note:board'");
    else
        sqlite(dir.file("CONTROL.DAT"), "DELETE FROM meta WHERE name = 'note:board'");
    openAll();
    // Opening alone makes no identity. This must be checked before the other station calls
    // boardIdentity, since that call makes one.
    EXPECT_EQ(files::CONTROL.note(kBoardNote), "");
    const std::string made = seenByAnotherStation();
    EXPECT_TRUE(isUuid(made)) << made;
    // This station opened the files before the identity existed, so it has to find the stored one
    // now rather than make a second.
    EXPECT_EQ(boardIdentity(), made) << "this station takes the one the other made";
    closeAll();
    openAll();
    EXPECT_EQ(boardIdentity(), made);
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardIdentity, everyEngine(), engineName);

TEST(BoardIdentities, TwoBoardsHaveTwo) {
    std::set<std::string> made;
    // A set drops duplicates, so its size reaches 100 only if no two identities are equal.
    for (int i = 0; i < 100; ++i) made.insert(newBoardIdentity());
    EXPECT_EQ(made.size(), 100u);
    for (const std::string& identity : made) EXPECT_TRUE(isUuid(identity)) << identity;
}

// A board that moves its files into a database keeps its identity.
TEST(BoardIdentities, ACopyIntoADatabaseTakesTheFilesIdentity) {
    TempDirectory dir;
    // Here and for the copy below, a result that tests true means failure, hence ASSERT_FALSE.
    ASSERT_FALSE(installDataFiles(dir.path()));
    TestSchema schema;
    ASSERT_EQ(schema.failure(), "");
    ASSERT_FALSE(copyDataFiles(dir.path(), schema.setting(), [](const std::string&) {}));
    EXPECT_EQ(schema.sql("SELECT value FROM vandara_meta WHERE file = 'control' AND name = 'note:board'"),
              [&] {
                  // The expected value is read from the source CONTROL.DAT through an engine of
                  // its own, not through boardIdentity, which would make an identity where it
                  // found none.
                  std::string identity;
                  auto engine = rt::makeEngine(controlLayout, "");
                  engine->open(dir.file("CONTROL.DAT"));
                  engine->note(kBoardNote, identity);
                  engine->close(rt::stationName());
                  return identity;
              }());
}

}  // namespace
}  // namespace vandara::test
