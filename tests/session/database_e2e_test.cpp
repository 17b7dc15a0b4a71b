// The door on a PostgreSQL database, end to end. The same data gives the same screens and
// bulletins, byte for byte, whether it lives in SQLite files or in tables of a database: a caller
// session, a local session and the bulletin runs. A directory of 100,000 items that vandara-setup
// --copy moves into a database shows the same months, day lists and bulletins, and a copy cut
// short leaves the database as it was. A connection lost in a session is opened again; a server
// that stays away past the reconnect limit ends the session with a clear text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include <sqlite3.h>

#include "items/item_text.h"
#include "data/board.h"
#include "caller_session_fixture.h"
#include "values/times.h"
#include "support/test_database.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

// One board's data on one engine: SQLite files in its directory, or tables in a schema of its own
// on the test server, the directory then holding only what the door writes beside them.
class Board {
public:
    explicit Board(Engine engine, bool installed = true) {
        if (engine == Engine::Postgres) {
            schema_.emplace();
            failure_ = schema_->failure();
            if (!failure_.empty() || !installed) return;
            if (auto failure = installDatabase(schema_->setting())) failure_ = *failure;
        } else if (auto failure = installDataFiles(dir_.path())) {
            failure_ = *failure;
        }
    }

    const std::string& failure() const { return failure_; }
    const fs::path& dir() const { return dir_.path(); }
    std::string database() const { return schema_ ? schema_->setting() : ""; }
    const TestSchema& schema() const { return *schema_; }

    // The program's data files open on the board while the body runs, as another node has them.
    void withOpen(const std::function<void()>& body) const {
        setenv("VANDARA_DATABASE", database().c_str(), 1);
        const fs::path previous = fs::current_path();
        fs::current_path(dir());
        for (const auto& entry : files::openingOrder()) {
            entry.file.open();
            EXPECT_EQ(rt::errorCode(), 0) << entry.label << " - " << rt::errorText();
        }
        body();
        for (const auto& entry : files::openingOrder()) entry.file.close();
        fs::current_path(previous);
    }

private:
    TempDirectory dir_;
    std::optional<TestSchema> schema_;
    std::string failure_;
};

int32_t dayOf(int year, unsigned month, unsigned day) { return platform::civilToDayNumber(year, month, day); }

// An item counted into its date, with its text when it has one.
void storeItem(int32_t date, int32_t time, std::string_view desc, std::string_view owner, bool announced,
               std::vector<std::string> text = {}) {
    clear(ITM);
    ITM.ilID = NEXTID("I");
    ITM.s40UserName = owner;
    ITM.ilEventDate = date;
    ITM.ilEventTime = time;
    ITM.ilRemoveAfter = date;
    ITM.ilDateAdded = dayOf(2026, 12, 1);
    ITM.s70Desc = desc;
    ITM.s1Announced = announced ? "Y" : " ";
    files::ITEMS.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    UPDCALFILE("A");
    if (text.empty()) return;
    GETMEMO(ITM.ilID, "U");
    for (size_t i = 0; i < text.size(); ++i) MMO.s70Line[i] = text[i];
    files::MEMO.rewrite();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
}

// A small calendar around the fixture's today (22 December 2026), and the caller signed on before.
void storeCalendar(const Board& board) {
    board.withOpen([] {
        storeItem(dayOf(2026, 12, 22), rt::timeValue(19, 0), "Carol singing", "ANOTHER CALLER:ELSEWHERE", true,
                  {"Meet at the church steps.", "Bring a lantern."});
        storeItem(dayOf(2026, 12, 22), rt::timeValue(10, 0), "Bake sale", kName, false);
        for (int i = 1; i <= 14; ++i) {
            char desc[32];
            std::snprintf(desc, sizeof desc, "Item %02d", i);
            storeItem(dayOf(2026, 12, 23), i % 3 ? rt::timeValue(8 + i, 30) : 0, desc,
                      i % 2 ? kName : "ANOTHER CALLER:ELSEWHERE", i % 4 == 0, {std::string("Text of ") + desc});
        }
        storeItem(dayOf(2026, 12, 31), rt::timeValue(21, 0), "New Year's Eve party", kName, false);
        storeItem(dayOf(2027, 1, 5), rt::timeValue(19, 30), "Board meeting", "ANOTHER CALLER:ELSEWHERE", false);
        clear(USR);
        USR.s40UserName = kName;
        USR.isColor = 1;
        USR.isLineWrap = 1;
        USR.isScreenLines = 24;
        USR.ibConfigured = 1;
        USR.s32Colors = deliveredControlRecord().s32AnsiColors;
        files::USERS.add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    });
}

// What one run of the door showed: its screens after each step (the caller's rows 1 to 23 and
// the local rows 1 to 24), what it wrote on standard output, its status and the bulletin files.
struct Showing {
    std::vector<std::string> screens;
    std::string out;
    int status = -1;
    std::map<std::string, std::string> bulletins;
};

// A screen's cells, characters then attributes row by row. The time notice on row 1 counts the
// caller's minutes, which need not tick alike in two runs.
std::string snapshot(const VtermTerminal& screen, int rows) {
    const platform::TextScreen::Cells cells = shownCells(screen);
    std::string text, attributes;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < platform::TextScreen::kCols; ++col) {
            const platform::ScreenCell cell = cells[static_cast<size_t>(row * platform::TextScreen::kCols + col)];
            const bool notice = row == 0 && col >= 1 && col < 20;
            text += notice ? ' ' : static_cast<char>(cell.ch ? cell.ch : ' ');
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", notice ? 0 : cell.attr);
            attributes += hex;
        }
        text += '\n';
        attributes += '\n';
    }
    return text + attributes;
}

std::string screenText(const VtermTerminal& screen) {
    std::string text;
    for (int row = 0; row < screen.rows(); ++row) text += screen.rowText(row) + "\n";
    return text;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void readBulletins(const fs::path& dir, Showing& shown) {
    for (const char* name : {"newcal.asc", "newcal.ans", "todaycal.asc", "todaycal.ans", "tmrwcal.asc", "tmrwcal.ans"})
        if (fs::exists(dir / name)) shown.bulletins[name] = fileText(dir / name);
}

// Keys, then a text the screen shows once they have taken effect (none: the screen just settles).
// A screen the caller alone sees (the sign-on's question, the leaving line) mirrors nothing.
struct Step {
    std::string keys;
    std::string shows;
    bool callersOwn = false;
};

// The door started in the board's directory, a caller on its line or (local) the sysop at its
// console, through the steps; then its end.
Showing runDoor(const Board& board, bool local, const std::vector<Step>& steps, const char* now) {
    writeDoorSys(board.dir(), typicalDoorSys());
    DoorOptions options;
    if (local) options.arguments = {"/LOCAL"};
    options.environment = {{"VANDARA_CLOCK", now}, {"VANDARA_DATABASE", board.database()}};
    DoorProcess door(board.dir(), options);
    Showing shown;
    for (size_t i = 0; i < steps.size(); ++i) {
        PtyTerminal& watched = local ? door.console() : door.caller();
        if (!steps[i].keys.empty()) watched.send(steps[i].keys);
        const bool seen =
            door.waitFor([&] { return screenText(watched.screen()).find(steps[i].shows) != std::string::npos; }, 30s);
        EXPECT_TRUE(seen) << "step " << i << " never shows \"" << steps[i].shows << "\"\n"
                          << screenText(watched.screen());
        // Keys whose effect shows no text of its own: the door has read them before the screen
        // may come to rest, however long a loaded machine keeps it from them.
        if (!steps[i].keys.empty() && steps[i].shows.empty()) {
            EXPECT_TRUE(door.waitFor([&] { return watched.unread() == 0; }, 30s)) << "step " << i << " keys never read";
        }
        // A caller's screen is whole once it is the local one; any other once it holds still.
        const auto whole = [&] {
            return local || steps[i].callersOwn || firstDifferentRow(shownCells(door.console().screen()), shownCells(door.caller().screen()),
                                              kMirroredRows) < 0;
        };
        EXPECT_TRUE(door.waitForSteady(whole)) << "step " << i << " never came to rest\n" << screenText(watched.screen());
        shown.screens.push_back((local ? "" : snapshot(door.caller().screen(), kMirroredRows)) +
                                snapshot(door.console().screen(), 24));
    }
    const std::optional<int> status = door.waitForExit(30s);
    shown.status = status.value_or(-1);
    shown.out = door.standardOutput();
    readBulletins(board.dir(), shown);
    return shown;
}

Showing bulletinRun(const Board& board, const char* now) {
    ProgramOptions options;
    options.environment = {{"VANDARA_CLOCK", now}, {"VANDARA_DATABASE", board.database()}};
    const ProgramRun run = runProgram(board.dir(), {"/TODAYBULL", "/TOMORROWBULL"}, options);
    Showing shown;
    shown.status = run.status;
    shown.out = run.out;
    readBulletins(board.dir(), shown);
    return shown;
}

// The two runs showed the same, screen for screen; and what the first showed has the texts it must.
void expectSame(const Showing& files, const Showing& database, const std::vector<std::string>& mustShow) {
    EXPECT_EQ(database.status, files.status);
    EXPECT_EQ(database.out, files.out);
    ASSERT_EQ(database.screens.size(), files.screens.size());
    for (size_t i = 0; i < files.screens.size(); ++i)
        EXPECT_EQ(database.screens[i], files.screens[i]) << "step " << i << " shows differently";
    EXPECT_EQ(database.bulletins, files.bulletins);
    std::string everything = files.out;
    for (const std::string& screen : files.screens) everything += screen;
    for (const auto& [name, text] : files.bulletins) everything += text;
    for (const std::string& text : mustShow) EXPECT_NE(everything.find(text), std::string::npos) << text;
}

const std::vector<Step> kCallerSteps = {
    {"", "Do you want to do this now? y/n", true},
    {"n\r", "DECEMBER 2026"},
    {"\x1b[C", ""},
    {"\r", "Item 01"},
    {"\x1b[B\x1b[B", ""},
    {"v", "Text of Item 09"},
    {"\x1b", "Item 01"},
    {"\x1b", "DECEMBER 2026"},
    {"f", "JANUARY 2027"},
    {"\x1b", "Are you sure you want to exit?"},
    {"y", "Leaving Vandara", true},
};

const std::vector<Step> kLocalSteps = {
    {"", "DECEMBER 2026"},
    {"\x1b[C", ""},
    {"\r", "Item 01"},
    {"\x1b[6~", "Item 11"},
    {"\x1b[5~", "Item 01"},
    {"v", "Text of Item 03"},
    {"\x1b", "Item 01"},
    {"\x1b", "DECEMBER 2026"},
    {"f", "JANUARY 2027"},
    {"b", "DECEMBER 2026"},
    {"b", "NOVEMBER 2026"},
    {"\x1b", "Are you sure you want to exit?"},
    {"y", ""},
};

TEST(EnginesAlike, ACallerALocalSessionAndTheBulletinRunsShowTheSameOnBoth) {
    Board files(Engine::Sqlite), database(Engine::Postgres);
    ASSERT_EQ(files.failure(), "");
    ASSERT_EQ(database.failure(), "");
    for (const Board* board : {&files, &database}) ASSERT_NO_FATAL_FAILURE(storeCalendar(*board));

    // The caller's session ends with the new-items bulletin, which marks what it lists: the later
    // runs see the same on both boards.
    expectSame(runDoor(files, false, kCallerSteps, kNow), runDoor(database, false, kCallerSteps, kNow),
               {"Bake sale", "Text of Item 09", "JANUARY 2027", "Board meeting", "New Year's Eve party"});
    expectSame(runDoor(files, true, kLocalSteps, kNow), runDoor(database, true, kLocalSteps, kNow),
               {"Item 14", "NOVEMBER 2026"});
    expectSame(bulletinRun(files, kNow), bulletinRun(database, kNow),
               {"Calendar of Events for December 22, 2026", "Meet at the church steps.", "Item 09"});
}

// vandara-setup run with its output read line by line, as a sysop watches it.
class SetupProcess {
public:
    explicit SetupProcess(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> args{VANDARA_SETUP_BINARY};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            execv(VANDARA_SETUP_BINARY, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~SetupProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) close(out_);
    }

    // Reads on until a line holds the text; false at the end of the output.
    bool waitForLine(std::string_view text) {
        for (;;) {
            for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                output_ += line + "\n";
                pending_.erase(0, end + 1);
                if (line.find(text) != std::string::npos) return true;
            }
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 60000) <= 0) return false;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            pending_.append(chunk, static_cast<size_t>(n));
        }
    }
    void kill(int signal) const { ::kill(pid_, signal); }
    int wait() {
        if (!status_) {
            int status = 0;
            waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *status_;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_, output_;
    std::optional<int> status_;
};

// 100,000 items over a year and a half around the fixture's today, some with their texts, put
// straight into the SQLite files in batches; their counts in CAL.DAT.
void storeManyItems(const Board& board, int count) {
    board.withOpen([&] {
        std::mt19937 random(7);
        std::map<int32_t, std::pair<int, int>> counts;
        const int32_t first = dayOf(2026, 7, 1);
        files::ITEMS.beginBatch();
        files::MEMO.beginBatch();
        for (int i = 1; i <= count; ++i) {
            clear(ITM);
            ITM.ilID = i;
            ITM.s40UserName = "CALLER " + std::to_string(random() % 300) + ":TOWN";
            ITM.ilEventDate = first + static_cast<int32_t>(random() % 550);
            ITM.ilEventTime = random() % 4 ? static_cast<int32_t>(random() % 8640000 + 1) : 0;
            ITM.ilRemoveAfter = ITM.ilEventDate;
            ITM.ilDateAdded = first;
            ITM.s70Desc = "Event number " + std::to_string(i);
            ITM.s1Announced = "Y";
            files::ITEMS.add();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
            auto& [day, evening] = counts[ITM.ilEventDate];
            ++(isEveningItem(ITM.ilEventTime) ? evening : day);
            if (i % 50 == 0) {
                clear(MMO);
                MMO.ilID = i;
                MMO.s70Line[0] = "The text of event " + std::to_string(i);
                files::MEMO.add();
            }
        }
        files::ITEMS.endBatch();
        files::MEMO.endBatch();
        files::CAL.beginBatch();
        for (const auto& [date, dayAndEvening] : counts) {
            clear(CAL);
            CAL.ilDate = date;
            CAL.isDayCount = static_cast<int16_t>(dayAndEvening.first);
            CAL.isEveningCount = static_cast<int16_t>(dayAndEvening.second);
            files::CAL.add();
        }
        files::CAL.endBatch();
        files::CONTROL.get(1);
        CTL.ilNextItemID = count;
        files::CONTROL.rewrite();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    });
}

TEST(CopiedToADatabase, AHundredThousandItemsShowTheSameAndACopyCutShortLeavesNothing) {
    Board files(Engine::Sqlite), database(Engine::Postgres, false);
    ASSERT_EQ(files.failure(), "");
    ASSERT_EQ(database.failure(), "");
    ASSERT_NO_FATAL_FAILURE(storeManyItems(files, 100000));
    const std::vector<std::string> copy = {"--copy", files.dir().string(), "--database", database.database()};
    const auto tables = [&] {
        return database.schema().sql("SELECT count(*) FROM pg_tables WHERE schemaname = '" + database.schema().name() +
                                     "'");
    };

    SetupProcess cut(copy);
    ASSERT_TRUE(cut.waitForLine("copying ITEMS.DAT: 10000 records")) << cut.output();
    cut.kill(SIGKILL);
    EXPECT_EQ(cut.wait(), 128 + SIGKILL);
    EXPECT_EQ(tables(), "0") << "the copy cut short left nothing";

    SetupProcess whole(copy);
    EXPECT_FALSE(whole.waitForLine("no such line")) << "reads to the end";
    EXPECT_EQ(whole.wait(), 0) << whole.output();
    EXPECT_NE(whole.output().find("copied ITEMS.DAT: 100000 records"), std::string::npos) << whole.output();

    const char* now = "2027-03-10 12:00:00";
    const std::vector<Step> steps = {
        {"", "MARCH 2027"},
        {"f", "APRIL 2027"},
        {"b", "MARCH 2027"},
        {"b", "FEBRUARY 2027"},
        {"n", "FEBRUARY 2028"},
        {"t", "MARCH 2027"},
        {"\r", "March 10, 2027"},
        {"\x1b[6~", ""},
        {"\x1b[6~", ""},
        {"\x1b[6;5~", ""},
        {"\x1b[5~", ""},
        {"\x1b", "MARCH 2027"},
        {"\x1b[B\x1b[C\r", "March 18, 2027"},
        {"\x1b[6~", ""},
        {"\x1b", "MARCH 2027"},
        {"\x1b", "Are you sure you want to exit?"},
        {"y", ""},
    };
    expectSame(runDoor(files, true, steps, now), runDoor(database, true, steps, now), {"Event number"});
    expectSame(bulletinRun(files, now), bulletinRun(database, now),
               {"Calendar of Events for March 10, 2027", "Calendar of Events for March 11, 2027", "The text of event"});
}

// A table whose index is gone asks for its keys to be rebuilt, as a file does: the door rebuilds
// them at start-up and the run goes on as before.
TEST(OnADatabase, ADroppedIndexIsRebuiltAndTheRunGoesOn) {
    Board board(Engine::Postgres);
    ASSERT_EQ(board.failure(), "");
    ASSERT_NO_FATAL_FAILURE(storeCalendar(board));
    const Showing before = bulletinRun(board, kNow);
    const std::string indexes =
        "SELECT string_agg(indexname, ' ' ORDER BY indexname) FROM pg_indexes WHERE schemaname = '" +
        board.schema().name() + "' AND tablename = 'items'";
    const std::string all = board.schema().sql(indexes);
    for (const int round : {1, 2}) {  // the rebuilt table takes the names of the one it replaced
        SCOPED_TRACE(round);
        board.schema().sql("DROP INDEX items_datetimekey");
        const Showing after = bulletinRun(board, kNow);
        EXPECT_EQ(after.status, 0) << after.out;
        EXPECT_EQ(after.out, before.out);
        EXPECT_EQ(after.bulletins, before.bulletins);
        EXPECT_EQ(board.schema().sql(indexes), all);
    }
}

// A board set up by an earlier version, without an identity, gets one at its first start, and
// keeps it.
TEST(OnEitherEngine, AnEarlierBoardGetsItsIdentityAtItsFirstStart) {
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
        Board board(engine);
        ASSERT_EQ(board.failure(), "");
        const auto identity = [&] {
            std::string value;
            board.withOpen([&] { value = files::CONTROL.note(kBoardNote); });
            return value;
        };
        board.withOpen([&] {
            files::CONTROL.close();
            if (engine == Engine::Postgres) {
                board.schema().sql("DELETE FROM vandara_meta WHERE name = 'note:board'");
            } else {
                sqlite3* db = nullptr;
                sqlite3_open((board.dir() / "CONTROL.DAT").c_str(), &db);
                sqlite3_exec(db, "DELETE FROM meta WHERE name = 'note:board'", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            }
            files::CONTROL.open();
        });
        ASSERT_EQ(identity(), "");
        EXPECT_EQ(bulletinRun(board, kNow).status, 0);
        const std::string made = identity();
        EXPECT_EQ(made.size(), 36u) << made;
        EXPECT_EQ(bulletinRun(board, kNow).status, 0);
        EXPECT_EQ(identity(), made);
    }
}

// A local session of the door on the board, at the month view, as the given role.
std::unique_ptr<DoorProcess> localDoorAtTheMonth(const Board& board, const std::string& database,
                                                 std::vector<std::pair<std::string, std::string>> more = {}) {
    DoorOptions options;
    options.arguments = {"/LOCAL"};
    options.environment = {{"VANDARA_CLOCK", kNow}, {"VANDARA_DATABASE", database}};
    options.environment.insert(options.environment.end(), more.begin(), more.end());
    auto door = std::make_unique<DoorProcess>(board.dir(), options);
    EXPECT_TRUE(door->waitFor([&] {
        return screenText(door->console().screen()).find("DECEMBER 2026") != std::string::npos;
    })) << screenText(door->console().screen());
    return door;
}

void endTheDoorsConnection(const Board& board, const DoorProcess& door) {
    board.schema().sql(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name LIKE 'vandara %:" +
        std::to_string(door.pid()) + "'");
}

// The PostgreSQL client library, and the libraries it needs, are loaded only into doors whose
// files are in a database: a node on SQLite files never maps them.
TEST(EnginesAlike, OnlyADoorOnADatabaseLoadsThePostgreSqlLibrary) {
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite files" : "PostgreSQL");
        Board board(engine);
        ASSERT_EQ(board.failure(), "");
        DoorOptions options;
        options.arguments = {"/LOCAL"};
        options.environment = {{"VANDARA_CLOCK", kNow}, {"VANDARA_DATABASE", board.database()}};
        DoorProcess door(board.dir(), options);
        ASSERT_TRUE(door.waitFor([&] {
            return screenText(door.console().screen()).find("DECEMBER 2026") != std::string::npos;
        })) << screenText(door.console().screen());
        const std::string maps = fileText("/proc/" + std::to_string(door.pid()) + "/maps");
        EXPECT_EQ(maps.find("libpq.so") != std::string::npos, engine == Engine::Postgres);
        door.console().send("\x1b");
        ASSERT_TRUE(door.waitFor([&] {
            return screenText(door.console().screen()).find("Are you sure you want to exit?") != std::string::npos;
        }));
        door.console().send("y");
        EXPECT_EQ(door.waitForExit(30s), 0);
    }
}

// The server ends the door's connection while the sysop looks at the month (a restart, a proxy
// gone): the next read opens a new one and the session goes on; the log says what happened.
TEST(OnADatabase, ALostConnectionIsOpenedAgainAndTheSessionGoesOn) {
    Board board(Engine::Postgres);
    ASSERT_EQ(board.failure(), "");
    ASSERT_NO_FATAL_FAILURE(storeCalendar(board));
    const auto door = localDoorAtTheMonth(board, board.database());
    endTheDoorsConnection(board, *door);
    door->console().send("\r");
    EXPECT_TRUE(door->waitFor([&] {
        return screenText(door->console().screen()).find("Carol singing") != std::string::npos;
    })) << screenText(door->console().screen());
    EXPECT_TRUE(door->running());
    const std::string log = fileText(board.dir() / "VANDARA.LOG");
    EXPECT_NE(log.find("database: connection lost"), std::string::npos) << log;
    EXPECT_NE(log.find("database: connection reopened"), std::string::npos) << log;
}

// The server lets the door in no more (here its role may no longer log in): the door tries again
// up to the reconnect limit (VANDARA_RECONNECT_SECONDS, shortened here), then ends the session
// through the fatal path, naming the file.
TEST(OnADatabase, AServerThatStaysAwayPastTheLimitEndsTheSessionWithAClearText) {
    Board board(Engine::Postgres);
    ASSERT_EQ(board.failure(), "");
    ASSERT_NO_FATAL_FAILURE(storeCalendar(board));
    const std::string role = board.schema().name() + "_node";
    board.schema().sql("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + board.schema().name() + " TO " +
                       role + "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " +
                       board.schema().name() + " TO " + role);
    {
        const auto door = localDoorAtTheMonth(board, board.schema().setting(role), {{"VANDARA_RECONNECT_SECONDS", "1"}});
        board.schema().sql("ALTER ROLE " + role + " NOLOGIN");
        endTheDoorsConnection(board, *door);
        door->console().send("\r");
        const std::optional<int> status = door->waitForExit(60s);
        ASSERT_TRUE(status) << "the door did not end";
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(door->standardOutput(), "items - DATABASE CONNECTION LOST\n\r");
        const std::string log = fileText(board.dir() / "VANDARA.LOG");
        EXPECT_NE(log.find("database: the server stayed away past the reconnect limit"), std::string::npos) << log;
    }
    board.schema().sql("DROP OWNED BY " + role + "; DROP ROLE " + role);
}

}  // namespace
}  // namespace vandara::test
