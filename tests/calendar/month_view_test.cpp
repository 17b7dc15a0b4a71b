// The month view: its grid for months of six and of four weeks, the counts field, moving through
// days, months and years, the highlight, the exit question and adding the first item of a day.
#include <fstream>

#include "items/month_grid.h"
#include "calendar/month_view.h"
#include "support/calendar_fixture.h"
#include "support/session_log_reader.h"
#include "support/program_run.h"

namespace vandara::test {
namespace {

namespace key = rt::key;

// A cell of the grid (1-42) on the screen, as the layout places it.
struct Cell {
    int week, column;
    explicit Cell(int cell) : week((cell - 1) / 7), column((cell - 1) % 7) {}
    int dayRow() const { return 4 + 3 * week; }
    std::string day() const { return screenText(dayRow(), 6 + 8 * column, 2); }
    std::string counts() const { return screenText(5 + 3 * week, 4 + 8 * column, 7); }
    bool highlighted() const {
        for (int col = 5 + 8 * column; col <= 9 + 8 * column; ++col)
            if (screenAttr(dayRow(), col) != 0x5A) return false;
        return screenAttr(dayRow(), 4 + 8 * column) == 0x1F && screenAttr(dayRow(), 10 + 8 * column) == 0x1F;
    }
};

// The day numbers of week w (0-5), the seven columns joined by '|'.
std::string week(int w) {
    std::string days;
    for (int cell = 7 * w + 1; cell <= 7 * w + 7; ++cell) days += (days.empty() ? "" : "|") + Cell(cell).day();
    return days;
}

// The cells that show the highlight bar.
std::vector<int> highlightedCells() {
    std::vector<int> cells;
    for (int cell = 1; cell <= 42; ++cell)
        if (Cell(cell).highlighted()) cells.push_back(cell);
    return cells;
}

std::string title() { return screenText(2, 44, 25); }

class MonthView : public CalendarTest {
protected:
    // Runs the month view: the checks and keys, then Esc and y to leave it.
    void view(ScriptedSession& script) {
        script.press(key::Esc).type("y");
        run(script, SHOWCAL);
    }
};

TEST(MonthGrid, WhereTheDaysOfAMonthFall) {
    struct Case {
        int month, year, lead, length;
    };
    for (Case c : {Case{1, 2022, 6, 31}, {2, 2026, 0, 28}, {2, 2024, 4, 29}, {2, 1900, 4, 28}, {2, 2000, 2, 29},
                   {12, 2099, 2, 31}}) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        const calendar::MonthLayout layout = calendar::monthLayout(c.month, c.year);
        EXPECT_EQ(layout.lead, c.lead);
        EXPECT_EQ(layout.length, c.length);
        EXPECT_EQ(layout.lastOfPrevious + 1, rt::DATE(c.month, 1, c.year));
        EXPECT_EQ(layout.dayAt(c.lead), 0);
        EXPECT_EQ(layout.dayAt(c.lead + 1), 1);
        EXPECT_EQ(layout.dayAt(c.lead + c.length), c.length);
        EXPECT_EQ(layout.dayAt(c.lead + c.length + 1), 0);
        EXPECT_EQ(calendar::cellOfDate(rt::DATE(c.month, c.length, c.year)), c.lead + c.length);
    }
}

TEST(MonthGrid, CountsFieldLayout) {
    struct Case {
        int day, evening;
        const char* shown;
    };
    for (Case c : {Case{4, 2, " (4/2) "}, {0, 2, " (0/2) "}, {3, 0, " (3/0) "}, {12, 34, "(12/34)"},
                   {99, 99, "(99/99)"}, {100, 2, "100/2  "}, {4, 150, "  4/150"}, {999, 999, "999/999"},
                   {1000, 5, "1k+/5  "}, {-1, 3, "(-1/3) "}}) {
        EXPECT_EQ(calendar::countsText(c.day, c.evening), c.shown) << c.day << "/" << c.evening;
        EXPECT_EQ(calendar::countsText(c.day, c.evening).size(), 7u);
    }
}

TEST(MonthGrid, CursorKeysStayInTheGrid) {
    struct Case {
        int from, key, to;
    };
    for (Case c : {Case{16, key::Right, 17}, {14, key::Right, 15}, {42, key::Right, 42}, {1, key::Left, 1},
                   {8, key::Left, 7}, {3, key::Up, 3}, {10, key::Up, 3}, {40, key::Down, 40}, {33, key::Down, 40},
                   {20, key::Enter, 20}})
        EXPECT_EQ(calendar::moveCell(c.from, c.key), c.to) << c.from << " " << c.key;
}

TEST_F(MonthView, MonthsOfSixAndOfFourWeekBands) {
    struct Case {
        const char* today;
        const char* title;
        std::vector<std::string> weeks;
    };
    const Case cases[] = {
        {"2022-01-10 09:00", "JANUARY 2022",
         {"  |  |  |  |  |  | 1", " 2| 3| 4| 5| 6| 7| 8", " 9|10|11|12|13|14|15", "16|17|18|19|20|21|22",
          "23|24|25|26|27|28|29", "30|31|  |  |  |  |  "}},
        {"2026-02-03 09:00", "FEBRUARY 2026",
         {" 1| 2| 3| 4| 5| 6| 7", " 8| 9|10|11|12|13|14", "15|16|17|18|19|20|21", "22|23|24|25|26|27|28",
          "  |  |  |  |  |  |  ", "  |  |  |  |  |  |  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        today(c.today);
        ScriptedSession script;
        script.then([&] {
            EXPECT_EQ(title(), rt::pad(c.title, 25));
            for (int w = 0; w < 6; ++w) EXPECT_EQ(week(w), c.weeks[static_cast<size_t>(w)]) << "week " << w;
        });
        view(script);
    }
}

TEST_F(MonthView, TheScreenAroundTheGrid) {
    ScriptedSession script;
    script.then([] {
        EXPECT_EQ(screenText(1, 29, 23), "Welcome To The Vandara!");
        EXPECT_EQ(screenText(1, 65, 15), "      Ver. 0.91");
        EXPECT_EQ(screenText(2, 21, 22), "Calendar of Events for");
        EXPECT_EQ(screenText(22, 3, 75),
                  "(Day and evening items are shown separately - (4,2) means 4 day, 2 evening)");
        EXPECT_EQ(screenText(25, 28, 26), "Press Alt-S for Sysop Menu");
        EXPECT_EQ(screenText(3, 61, 17), "Choose a day with");
        EXPECT_EQ(screenText(11, 61, 14), "<U>p    <D>own");
        EXPECT_EQ(screenText(21, 61, 13), "Esc    - Exit");
        // The bottom frame, with the blank field in its middle.
        EXPECT_EQ(screenText(23, 12, 58), "\xCD" + std::string(56, ' ') + "\xCD");
        EXPECT_EQ(static_cast<unsigned char>(screenText(23, 1, 1)[0]), 0xD4);
        // Colours: the banner rows, the black row, the help panel, the base.
        EXPECT_EQ(screenAttr(1, 1), 0x4E);
        EXPECT_EQ(screenAttr(25, 80), 0x4E);
        EXPECT_EQ(screenAttr(24, 40), 0x00);
        EXPECT_EQ(screenAttr(3, 60), 0x5A);
        EXPECT_EQ(screenAttr(21, 79), 0x5A);
        EXPECT_EQ(screenAttr(22, 3), 0x1F);
        // The frame and the grid's lines.
        EXPECT_EQ(static_cast<unsigned char>(screenText(2, 1, 1)[0]), 0xDA);
        EXPECT_EQ(static_cast<unsigned char>(screenText(2, 80, 1)[0]), 0xB7);
        EXPECT_EQ(static_cast<unsigned char>(screenText(3, 11, 1)[0]), 0xC2);
        EXPECT_EQ(static_cast<unsigned char>(screenText(6, 11, 1)[0]), 0xC5);
        EXPECT_EQ(static_cast<unsigned char>(screenText(21, 59, 1)[0]), 0xD9);
        // Today, 10 January 2022, is highlighted.
        EXPECT_EQ(highlightedCells(), std::vector<int>{16});
        EXPECT_EQ(Cell(16).day(), "10");
    });
    view(script);
}

TEST_F(MonthView, CountsShowAsDayAndEveningItems) {
    for (int i = 0; i < 4; ++i) add({.date = rt::DATE(1, 12, 2022), .time = rt::timeValue(9 + i, 0)});
    for (int i = 0; i < 2; ++i) add({.date = rt::DATE(1, 12, 2022), .time = rt::timeValue(18 + i, 30)});
    add({.date = rt::DATE(1, 13, 2022), .time = rt::timeValue(20, 0)});
    add({.date = rt::DATE(1, 14, 2022)});
    // A date whose only item went away keeps its record, with counts of 0.
    clear(ITM);
    ITM.ilEventDate = rt::DATE(1, 15, 2022);
    UPDCALFILE("A");
    UPDCALFILE("D");
    // More items than the parentheses leave room for.
    clear(CAL);
    CAL.ilDate = rt::DATE(1, 20, 2022);
    CAL.isDayCount = 150;
    CAL.isEveningCount = 2;
    files::CAL.add();

    ScriptedSession script;
    script.then([] {
        EXPECT_EQ(Cell(18).counts(), " (4/2) ");
        EXPECT_EQ(Cell(19).counts(), " (0/1) ");
        EXPECT_EQ(Cell(20).counts(), " (1/0) ");
        EXPECT_EQ(Cell(21).counts(), "       ");
        EXPECT_EQ(Cell(17).counts(), "       ");
        EXPECT_EQ(Cell(26).counts(), "150/2  ");
        EXPECT_EQ(Cell(1).counts(), "       ") << "a cell without a day";
    });
    view(script);
}

// A count record written damaged (by another tool, a failing disk) shows as a day without items,
// as a read error always did, and every other date of the month keeps its counts; the log names
// the damaged record once, however often the month is drawn.
TEST_F(MonthView, ADamagedCountRecordBlanksOnlyItsOwnDate) {
    for (int day : {3, 12, 13, 14, 20, 31}) add({.date = rt::DATE(1, day, 2022)});
    add({.date = rt::DATE(1, 20, 2022), .time = rt::timeValue(19, 0)});
    clear(CAL);
    CAL.ilDate = rt::DATE(1, 12, 2022);
    files::CAL.get(CAL_DateKey);
    ASSERT_EQ(rt::errorCode(), 0);
    const rt::RecordPointer damaged = files::CAL.pointer();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("CAL.DAT", &db), SQLITE_OK);
    const std::string sql = "UPDATE records SET data = x'010203' WHERE id = " + std::to_string(damaged);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    const auto shown = [] {
        EXPECT_EQ(Cell(6 + 3).counts(), " (1/0) ") << "before the damaged record";
        EXPECT_EQ(Cell(6 + 12).counts(), "       ") << "the damaged record's date";
        EXPECT_EQ(Cell(6 + 13).counts(), " (1/0) ");
        EXPECT_EQ(Cell(6 + 14).counts(), " (1/0) ");
        EXPECT_EQ(Cell(6 + 20).counts(), " (1/1) ");
        EXPECT_EQ(Cell(6 + 31).counts(), " (1/0) ") << "the month's last day";
    };
    ScriptedSession script;
    script.then(shown).type("x").then(shown).type("f").type("b").then(shown);
    // The 13th, from today's 10th, opens its day list rather than the empty-day question.
    script.press(key::Right).press(key::Right).press(key::Right).press(key::Enter).then([] {
        EXPECT_NE(screenText(11, 23, 30), "No items for this day - do you");
        EXPECT_NE(screenDump().find("An item"), std::string::npos) << screenDump();
    });
    script.press(key::Esc);
    view(script);

    std::vector<std::string> named;
    for (const LogLine& line : readSessionLog(ownSessionLog()))
        if (line.text.find("CAL.DAT") != std::string::npos) named.push_back(line.text);
    EXPECT_EQ(named, (std::vector<std::string>{
                         "CAL.DAT: the count record of January 12, 2022 is damaged; the month view shows no items "
                         "that day until Verify Calendar rebuilds the counts"}));
}

// Events imported from another calendar by the real door are counted in with the callers' items.
TEST_F(MonthView, ImportedEventsShowInTheCountsOfTheirDays) {
    add({.date = rt::DATE(1, 18, 2022), .time = rt::timeValue(10, 0), .owner = "JOHN SMITH:SPRINGFIELD"});
    const std::string club =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
        "BEGIN:VEVENT\r\nUID:net@club.example.org\r\nDTSTART:20211207T190000\r\nRRULE:FREQ=WEEKLY\r\n"
        "SUMMARY:Tuesday net\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:mlk@holidays.example.org\r\nDTSTART;VALUE=DATE:20220117\r\n"
        "SUMMARY:Martin Luther King Jr. Day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::ofstream(dir.path() / "club.ics", std::ios::binary) << club;
    closeAll();
    ProgramOptions options;
    options.environment = {{"VANDARA_CLOCK", "2022-01-10 12:00"}, {"TZ", "UTC"}, {"VANDARA_IMPORT_DAYS", "28"},
                           {"VANDARA_LOG", dir.file("VANDARA.LOG")}};
    const ProgramRun run = runProgram(dir.path(), {"--import=club.ics"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    openAll();

    ScriptedSession script;
    script.then([] {
        EXPECT_EQ(Cell(17).counts(), " (0/1) ");
        EXPECT_EQ(Cell(23).counts(), " (1/0) ");
        EXPECT_EQ(Cell(24).counts(), " (1/1) ") << "with the caller's item";
        EXPECT_EQ(Cell(31).counts(), " (0/1) ");
        EXPECT_EQ(Cell(10).counts(), "       ") << "no occurrence before today";
    });
    view(script);
}

TEST_F(MonthView, BackAndForwardAcrossTheYearKeepTheHighlightsGridPosition) {
    struct Step {
        int key;
        const char* title;
    };
    today("2022-01-10 08:00");
    ScriptedSession script;
    for (Step s : {Step{'b', "DECEMBER 2021"}, {'F', "JANUARY 2022"}, {'p', "JANUARY 2021"}, {'N', "JANUARY 2022"},
                   {'n', "JANUARY 2023"}, {'t', "JANUARY 2022"}}) {
        script.press(s.key).then([s] {
            EXPECT_EQ(title(), rt::pad(s.title, 25)) << static_cast<char>(s.key);
            EXPECT_EQ(highlightedCells(), std::vector<int>{16}) << static_cast<char>(s.key);
        });
    }
    view(script);
}

TEST_F(MonthView, ForwardFromDecemberShowsJanuaryOfTheNextYear) {
    today("2021-12-15 08:00");
    ScriptedSession script;
    script.type("f").then([] {
        EXPECT_EQ(title(), rt::pad("JANUARY 2022", 25));
        EXPECT_EQ(week(5), "30|31|  |  |  |  |  ");
    });
    view(script);
}

TEST_F(MonthView, CursorKeysAndLettersMoveTheHighlight) {
    ScriptedSession script;
    script.press(key::Right).then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{17}); });
    script.press(key::Down).then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{24}); });
    script.type("u").then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{17}); });
    script.type("L").then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{16}); });
    script.type("d").then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{23}); });
    script.type("r").then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{24}); });
    script.press(key::Down).press(key::Down).press(key::Down).then([] {
        EXPECT_EQ(highlightedCells(), std::vector<int>{38}) << "the bottom week stops it";
    });
    script.type("x").then([] { EXPECT_EQ(highlightedCells(), std::vector<int>{38}) << "any other letter redraws"; });
    view(script);
}

TEST_F(MonthView, EnterOnTheSamePositionAfterForwardChoosesThatPositionsDay) {
    ScriptedSession script;
    // Cell 16 is 10 January; in February 2022 (first day a Tuesday) it is the 14th.
    script.type("f").press(key::Enter).then([] {
        EXPECT_EQ(gilSelDate, rt::DATE(2, 14, 2022));
        EXPECT_EQ(screenText(11, 23, 30), "No items for this day - do you");
        EXPECT_EQ(screenText(12, 23, 27), "wish to add a new item? y/n");
        EXPECT_EQ(screenAttr(11, 23), 0x4E);
        EXPECT_EQ(static_cast<unsigned char>(screenText(10, 21, 1)[0]), 0xC9);
    });
    script.type("n").then([] {
        EXPECT_EQ(screenText(11, 23, 30).find("No items"), std::string::npos) << "the box is closed";
        EXPECT_EQ(title(), rt::pad("FEBRUARY 2022", 25));
    });
    view(script);
    EXPECT_TRUE(storedItems().empty());
}

TEST_F(MonthView, EnterOnACellWithoutADayDoesNothing) {
    ScriptedSession script;
    std::string before;
    // Cell 2 of January 2022 is before the 1st.
    script.press(key::Up).press(key::Up).then([&] { before = screenDump(); });
    script.press(key::Enter).then([&] {
        EXPECT_EQ(highlightedCells(), std::vector<int>{2});
        EXPECT_EQ(screenDump(), before);
    });
    view(script);
    EXPECT_TRUE(storedItems().empty());
}

TEST_F(MonthView, EscThenNoStaysOnTheMonthAndYesLeaves) {
    ScriptedSession script;
    script.type("f").press(key::Right).press(key::Esc).then([] {
        EXPECT_EQ(screenText(4, 22, 35), "Are you sure you want to exit?  y/n");
        EXPECT_EQ(screenAttr(4, 22), 0x4E);
    });
    script.type("q").type("n").then([] {
        EXPECT_EQ(screenText(4, 22, 35).find("Are you sure"), std::string::npos);
        EXPECT_EQ(title(), rt::pad("FEBRUARY 2022", 25));
        EXPECT_EQ(highlightedCells(), std::vector<int>{17});
        EXPECT_EQ(Cell(17).day(), "15");
    });
    script.press(key::Esc).type("Y");
    run(script, SHOWCAL);  // returns: the session would end
}

TEST_F(MonthView, AddingAnItemFromAnEmptyDay) {
    ScriptedSession script;
    script.press(key::Enter).then([] { EXPECT_EQ(screenText(11, 23, 30), "No items for this day - do you"); });
    script.type("y").then([] {
        EXPECT_EQ(gisAction, kActionAdd);
        EXPECT_EQ(screenText(1, 31, 20), "Update Calendar Item");
        EXPECT_EQ(screenText(2, 16, 8), "01/10/22");
    });
    script.press(key::Tab).type("1930").press(key::Tab).type("Board meeting").press(key::F(9));
    script.then([] {
        EXPECT_EQ(gisAction, kActionSaved);
        EXPECT_EQ(Cell(16).counts(), " (0/1) ");
        EXPECT_EQ(highlightedCells(), std::vector<int>{16});
    });
    view(script);
    const std::vector<ItemRecord> items = storedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].s70Desc, "Board meeting");
    EXPECT_EQ(items[0].ilEventTime, rt::timeValue(19, 30));
    EXPECT_EQ(items[0].s40UserName, "Vandara_Sysop");
    EXPECT_EQ(items[0].ilDateAdded, rt::DATE(1, 10, 2022));
    expectCountsMatchItems();
}

TEST_F(MonthView, TheColourSetUpAndTheSysopMenuComeBackToTheSameMonth) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        unsigned char banner;  // row 1's colour afterwards
    };
    const Case cases[] = {
        {"colours left with Esc", {'c', key::Esc}, 0x4E},
        // The default table shows yellow on red (14 on 4) as dark grey on light grey.
        {"default colours saved", {'C', 'd', 's'}, 0x78},
        {"sysop menu", {key::alt('S'), key::Esc}, 0x4E},
    };
    add({.date = rt::DATE(2, 14, 2022), .time = rt::timeValue(18, 0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        USR.s32Colors = rt::identityColorTable();
        rt::installColorTable(USR.s32Colors);
        ScriptedSession script;
        script.type("f").press(key::Right);
        for (int k : c.keys) script.press(k);
        script.then([&c] {
            EXPECT_EQ(title(), rt::pad("FEBRUARY 2022", 25));
            EXPECT_EQ(Cell(16).counts(), " (0/1) ");
            EXPECT_EQ(screenText(1, 65, 15), "      Ver. 0.91");
            EXPECT_EQ(screenAttr(1, 1), c.banner);
            EXPECT_NE(screenAttr(Cell(17).dayRow(), 21), screenAttr(Cell(17).dayRow(), 20)) << "the bar stays";
        });
        view(script);
    }
}

TEST_F(MonthView, AboutBoxWaitsForAKeyAndLeavesTheMonthAsItWas) {
    ScriptedSession script;
    std::string before;
    script.then([&] { before = screenDump(); });
    script.type("a").then([] {
        EXPECT_EQ(screenText(20, 35, 13), "Press Any Key");
        EXPECT_EQ(static_cast<unsigned char>(screenText(7, 1, 1)[0]), 0xDB);
        EXPECT_NE(screenText(9, 1, 80).find("Vandara"), std::string::npos);
    });
    script.press(key::PgDn).then([&] { EXPECT_EQ(screenDump(), before); });
    view(script);
}

}  // namespace
}  // namespace vandara::test
