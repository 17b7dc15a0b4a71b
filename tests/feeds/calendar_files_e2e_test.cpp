// The calendar files end to end: items stored through the program's own procedures in freshly
// installed data files, the real door run with /ICAL and /HTML, and the files read by outside
// readers: python3-icalendar and ical.js for vandara.ics, html5lib and headless Chromium for
// vandara.html, with the text w3m shows of it (the scripts in tests/feeds compare what they read
// with ITEMS.DAT themselves).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "calendar_files_fixture.h"
#include "values/times.h"

namespace vandara::test {
namespace {

namespace fs = std::filesystem;

class CalendarFiles : public CalendarFilesTest {
protected:
    ProgramRun door(const std::vector<std::string>& arguments, const DoorRun& run,
                    const std::vector<std::pair<std::string, std::string>>& environment = {},
                    ProgramOptions options = {}) {
        for (const char* name : {"expected-events.json", "expected-grid.json"}) fs::remove(dir.path() / name);
        return runDoor(arguments, run, environment, std::move(options));
    }

    // A reader run in the data directory; its output says what it found wrong.
    ProgramRun reader(const std::string& program, std::vector<std::string> arguments) {
        ProgramOptions options;
        options.program = program;
        options.timeout = std::chrono::seconds(180);
        const ProgramRun result = runProgram(dir.path(), arguments, options);
        EXPECT_FALSE(result.timedOut) << program;
        return result;
    }

    static std::string script(const char* name) { return std::string(VANDARA_FEED_TESTS) + "/" + name; }

    // Both iCalendar readers against the items in the data files.
    void checkFeed(const DoorRun& run) {
        std::vector<std::string> arguments = {script("check_ics.py"), dir.file("vandara.ics"), "--data", dir.file(""),
                                              "--now", run.now, "--tz", run.zone, "--board", run.board,
                                              "--past-days", std::to_string(run.pastDays), "--json",
                                              dir.file("expected-events.json")};
        if (run.posters) arguments.push_back("--posters");
        const ProgramRun python = reader(VANDARA_PYTHON3, arguments);
        EXPECT_EQ(python.status, 0) << "python3-icalendar:\n" << python.out << python.err;
        if (!fs::exists(dir.path() / "expected-events.json")) return;
        const ProgramRun node = reader("node", {script("check_ics.mjs"), dir.file("vandara.ics"),
                                                dir.file("expected-events.json")});
        EXPECT_EQ(node.status, 0) << "ical.js:\n" << node.out << node.err;
        const ProgramRun ruby = reader(VANDARA_RUBY, {script("check_ics.rb"), dir.file("vandara.ics"),
                                                      dir.file("expected-events.json")});
        EXPECT_EQ(ruby.status, 0) << "ruby-icalendar:\n" << ruby.out << ruby.err;
    }

    // html5lib against the items, the text w3m shows, then Chromium at two widths.
    void checkPage(const DoorRun& run) {
        std::vector<std::string> arguments = {script("check_html.py"), dir.file("vandara.html"), "--data",
                                              dir.file(""), "--today", run.now.substr(0, 10), "--board", run.board,
                                              "--json", dir.file("expected-grid.json")};
        if (run.posters) arguments.push_back("--posters");
        const ProgramRun python = reader(VANDARA_PYTHON3, arguments);
        EXPECT_EQ(python.status, 0) << "html5lib:\n" << python.out << python.err;
        const ProgramRun text = reader(VANDARA_PYTHON3, {script("check_text.py"), dir.file("vandara.html"), "--w3m",
                                                         VANDARA_W3M, "--data", dir.file(""), "--today",
                                                         run.now.substr(0, 10), "--board", run.board});
        EXPECT_EQ(text.status, 0) << "w3m:\n" << text.out << text.err;
        if (!fs::exists(dir.path() / "expected-grid.json")) return;
        // Kept in the build tree for a look, one folder per test.
        const fs::path shots =
            fs::path(VANDARA_SCREENSHOTS) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(shots);
        const ProgramRun node = reader("node", {script("check_page.mjs"), dir.file("vandara.html"),
                                                dir.file("expected-grid.json"), shots.string()});
        EXPECT_EQ(node.status, 0) << "Chromium:\n" << node.out << node.err;
    }

};

// A text line of 70 characters that UTF-8 makes long and folding has to cut between characters:
// two- and three-byte glyphs, and the characters a TEXT value escapes.
std::string longLine(int k) {
    std::string line = "Line " + std::to_string(k) + ":";
    const std::string run = "\x82\xDB,;\\\xE1\xC4 ";
    while (line.size() < 69) line += run[line.size() % run.size()];
    return line + "\xB2";
}

TEST_F(CalendarFiles, TheFeedAndThePageShowEveryItemAndStandBesideTheBulletinsInOneRun) {
    addItem(today, 0, "Swap meet, bring cables; and a \\ backslash",
            {"Tables, chairs; power\\strips.", "", "Line 3, after a blank one"});
    addItem(today, rt::timeValue(9, 5), "Breakfast club");
    addItem(today, rt::timeValue(17, 59), "The last day item");
    addItem(today, rt::timeValue(18, 0), "The first evening item");
    addItem(today, rt::timeValue(18, 0), "Another at the same time", {}, "JOHN SMITH:SHELBYVILLE");
    addItem(today + 1, rt::timeValue(19, 30), "Caf\x82 night: \x9B" "5 entry, \xE1 \xAB \xF8",
            {"\xC9\xCD\xCD\xCD\xBB  \xB0\xB1\xB2\xDB", "Stra\xE1" "e 7, <b>not bold</b> & \"quoted\""});
    addItem(rt::DATE(3, 25, 2026), 0, std::string(70, '\xDB'));
    addItem(rt::DATE(3, 29, 2026), rt::timeValue(3, 30), "After the clocks went forward");
    addItem(rt::DATE(3, 31, 2026), rt::timeValue(23, 45), "The month's last evening");
    addItem(rt::DATE(4, 1, 2026), rt::timeValue(0, 0), "Midnight of the first");
    std::vector<std::string> eighty;
    for (int k = 1; k <= 80; ++k) eighty.push_back(longLine(k));
    addItem(rt::DATE(4, 2, 2026), rt::timeValue(12, 0), "Eighty lines of text", eighty);
    addItem(rt::DATE(4, 30, 2026), rt::timeValue(21, 0), "April's last evening");
    addItem(rt::DATE(5, 1, 2026), 0, "Past the page, in the feed");
    addItem(rt::DATE(7, 4, 2027), rt::timeValue(14, 0), "Next summer");
    // Before today: on the page's grid of this month and, a month back at most, in the feed.
    addItem(rt::DATE(3, 15, 2026), rt::timeValue(10, 0), "Five days ago");
    addItem(rt::DATE(3, 1, 2026), 0, "The first of the month");
    addItem(rt::DATE(2, 28, 2026), 0, "Last month");
    addItem(rt::DATE(2, 17, 2026), 0, "Past the month back");

    const DoorRun run;
    const ProgramRun result = door({"/TODAYBULL", "/ICAL", "/TOMORROWBULL", "/HTML"}, run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Session Over\n\n\rProgram Completed Normally\n\r");
    for (const char* name : {"todaycal.asc", "todaycal.ans", "tmrwcal.asc", "tmrwcal.ans"})
        EXPECT_TRUE(fs::is_regular_file(dir.path() / name)) << name;
    const std::string log = fileContents(dir.path() / "VANDARA.LOG");
    EXPECT_NE(log.find(": wrote vandara.ics\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": wrote vandara.html\n"), std::string::npos) << log;
    checkFeed(run);
    checkPage(run);
}

TEST_F(CalendarFiles, PastDaysComeFromTheSwitchOrElseFromTheSetting) {
    addItem(today - 32, rt::timeValue(12, 0), "A day past the month back");
    addItem(today - 31, rt::timeValue(12, 0), "A month back");
    addItem(today - 20, 0, "Three weeks ago");
    addItem(today - 10, rt::timeValue(20, 0), "Ten days ago");
    addItem(today - 9, rt::timeValue(8, 0), "Nine days ago");
    addItem(today, rt::timeValue(8, 0), "Today");
    struct Case {
        std::vector<std::string> arguments;
        std::string setting;
        int pastDays;
    };
    for (const Case& c : {Case{{"/ICAL:10"}, "", 10}, Case{{"/ICAL"}, "9", 9}, Case{{"/ical:0"}, "10", 0},
                          Case{{"/ICAL"}, "", 31}}) {
        DoorRun run;
        run.pastDays = c.pastDays;
        const ProgramRun result = door(c.arguments, run, {{"VANDARA_ICAL_PAST_DAYS", c.setting}});
        EXPECT_EQ(result.status, 0) << result.out;
        SCOPED_TRACE(c.arguments[0] + " with the setting '" + c.setting + "'");
        checkFeed(run);
    }
}

TEST_F(CalendarFiles, PostersAreNamedOnlyWhenTheSysopAsks) {
    addItem(today, rt::timeValue(19, 0), "Bring a friend", {"Seats are few, come early"}, "MARY MAJOR:OGDENVILLE");
    addItem(today + 3, 0, "Sale", {}, "RICHARD ROE:NORTH HAVERBROOK");
    for (const bool posters : {true, false}) {
        DoorRun run;
        run.posters = posters;
        const ProgramRun result = door({"/ICAL", "/HTML"}, run);
        EXPECT_EQ(result.status, 0) << result.out;
        SCOPED_TRACE(posters ? "posters named" : "posters left out");
        checkFeed(run);
        checkPage(run);
    }
}

TEST_F(CalendarFiles, AnEmptyCalendarIsStillACalendarAndAPage) {
    const DoorRun run;
    const ProgramRun result = door({"/ICAL", "/HTML"}, run);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(fileContents(dir.path() / "vandara.ics").find("BEGIN:VEVENT"), std::string::npos);
    checkFeed(run);
    checkPage(run);
}

// December's page goes on with January of the next year; the feed goes on past the year's end.
TEST_F(CalendarFiles, TheYearRollsOverOnThePageAndInTheFeed) {
    DoorRun run;
    run.now = "2026-12-20 10:00";
    const int32_t december20 = rt::DATE(12, 20, 2026);
    addItem(december20, rt::timeValue(20, 0), "Winter solstice party");
    addItem(rt::DATE(12, 31, 2026), rt::timeValue(23, 30), "New Year's Eve");
    addItem(rt::DATE(1, 1, 2027), 0, "New Year's Day");
    addItem(rt::DATE(1, 31, 2027), rt::timeValue(9, 0), "The last of January");
    addItem(rt::DATE(2, 1, 2027), rt::timeValue(9, 0), "Past the page");
    const ProgramRun result = door({"/ICAL", "/HTML"}, run);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(fileContents(dir.path() / "vandara.html").find(">JANUARY 2027</h2>"), std::string::npos);
    checkFeed(run);
    checkPage(run);
}

// Local times go out with the system's zone, backed by a VTIMEZONE made from its rules: zones on
// either side of the equator and of Greenwich, one without changes, one whose rules changed within
// the span of the feed, and one with a change on a half hour.
TEST_F(CalendarFiles, LocalTimesFollowTheSystemsZoneThroughItsVtimezone) {
    struct Case {
        std::string zone, now;
        int pastDays;
        std::vector<std::pair<int32_t, int32_t>> items;  // date, time
    };
    const auto at = [](int y, int m, int d, int hour, int minute) {
        return std::pair{rt::DATE(m, d, y), rt::timeValue(hour, minute)};
    };
    const Case cases[] = {
        // The rules of 2007 replaced those of the years before: both must hold, each in its years.
        {"America/New_York", "2007-06-01 10:00", 800,
         {at(2005, 6, 1, 12, 0), at(2005, 10, 29, 12, 0), at(2005, 10, 31, 12, 0), at(2006, 4, 1, 12, 0),
          at(2006, 4, 3, 12, 0), at(2006, 10, 28, 23, 0), at(2006, 10, 29, 3, 0), at(2007, 3, 10, 12, 0),
          at(2007, 3, 11, 3, 0), at(2007, 3, 20, 12, 0), at(2007, 11, 1, 12, 0), at(2007, 11, 4, 3, 0),
          at(2008, 3, 9, 12, 0)}},
        {"Australia/Sydney", "2026-03-20 10:00", 0,
         {at(2026, 4, 4, 12, 0), at(2026, 4, 5, 4, 0), at(2026, 10, 3, 12, 0), at(2026, 10, 4, 4, 0),
          at(2027, 1, 1, 0, 0)}},
        {"Asia/Kolkata", "2026-03-20 10:00", 0, {at(2026, 3, 20, 18, 30), at(2026, 12, 31, 23, 59)}},
        {"UTC", "2026-03-20 10:00", 0, {at(2026, 3, 20, 0, 0), at(2026, 7, 1, 12, 0)}},
        {"Australia/Lord_Howe", "2026-03-20 10:00", 0, {at(2026, 4, 5, 3, 0), at(2026, 10, 4, 3, 0)}},
    };
    for (const Case& c : cases) {
        files::ITEMS.empty();
        files::MEMO.empty();
        for (const auto& [date, time] : c.items) addItem(date, time, "At " + rt::hhmm(time));
        DoorRun run;
        run.zone = c.zone;
        run.now = c.now;
        run.pastDays = c.pastDays;
        const ProgramRun result = door({"/ICAL:" + std::to_string(c.pastDays)}, run);
        EXPECT_EQ(result.status, 0) << result.out;
        SCOPED_TRACE(c.zone);
        checkFeed(run);
        openAll();
    }
}

// A feed written in winter and one written in summer: every reader finds every start through the
// feed's own VTIMEZONE, in zones of either hemisphere, one that changes by half an hour, one that
// never changes and UTC. The items reach from the month back to past both changes of the year.
TEST_F(CalendarFiles, EveryReaderFindsEveryStartInWinterAndInSummer) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Tokyo", "UTC"}) {
        for (const char* now : {"2027-01-15 10:00", "2026-07-15 10:00"}) {
            files::ITEMS.empty();
            files::MEMO.empty();
            DoorRun run;
            run.zone = zone;
            run.now = now;
            const int32_t day = rt::DATE(std::stoi(run.now.substr(5, 2)), 15, std::stoi(run.now.substr(0, 4)));
            addItem(day - 31, rt::timeValue(0, 0), "The first time of the feed");
            addItem(day - 20, rt::timeValue(9, 30), "Three weeks ago");
            addItem(day, rt::timeValue(12, 0), "Today");
            addItem(day, 0, "All day today");
            for (int month = 1; month <= 13; ++month) {
                const int32_t mid = rt::DATE(rt::monthOf(day) + month, 15, rt::yearOf(day));
                addItem(mid, rt::timeValue(2, 30), "Small hours");
                addItem(mid, rt::timeValue(19, 0), "An evening");
            }
            const ProgramRun result = door({"/ICAL"}, run);
            EXPECT_EQ(result.status, 0) << result.out;
            SCOPED_TRACE(std::string(zone) + " on " + now);
            checkFeed(run);
            openAll();
        }
    }
}

// A file that cannot be written is told by name; the other file of the run is written all the
// same, an old file stays as it was, and the run ends with status 1.
TEST_F(CalendarFiles, AFileThatCannotBeWrittenIsToldByNameAndTheOldOneStays) {
    const std::string line = "A text line that makes the files larger than the limit below";
    for (int i = 0; i < 300; ++i)
        addItem(today + i % 40, rt::timeValue(i % 24, 0), "Item " + std::to_string(i), {line, line, line});
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> breakIt;
        long fileSizeLimit;
        std::vector<std::string> told;     // on standard output, each
        std::vector<std::string> written;  // files that take the place of the old ones
    };
    // The old file gives way to a directory that no rename can replace.
    const auto directoryAt = [](const char* name) {
        return [=](const fs::path& d) {
            fs::remove(d / name);
            fs::create_directories(d / name / "x");
        };
    };
    const Case cases[] = {
        {"FeedIsADirectory", directoryAt("vandara.ics"), 0, {"ICAL - vandara.ics - "}, {"vandara.html"}},
        {"PageIsADirectory", directoryAt("vandara.html"), 0, {"HTML - vandara.html - "}, {"vandara.ics"}},
        {"FullDisk", [](const fs::path&) {}, 64 * 1024,
         {"ICAL - vandara.ics - DISK FULL\n", "HTML - vandara.html - DISK FULL\n"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"vandara.ics", "vandara.html"}) {
            fs::remove_all(dir.path() / name);
            std::ofstream(dir.path() / name) << "the old " << name;
        }
        fs::remove(dir.path() / "VANDARA.LOG");
        c.breakIt(dir.path());
        ProgramOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        const ProgramRun result = door({"/ICAL", "/HTML"}, DoorRun{}, {}, options);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        const std::string log = fileContents(dir.path() / "VANDARA.LOG");
        for (const std::string& told : c.told) {
            EXPECT_NE(result.out.find(told), std::string::npos) << result.out;
            EXPECT_NE(log.find(told), std::string::npos) << log;
        }
        for (const char* name : {"vandara.ics", "vandara.html"}) {
            const bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            const fs::path path = dir.path() / name;
            if (written) {
                EXPECT_NE(fileContents(path), std::string("the old ") + name);
                EXPECT_NE(log.find(std::string(": wrote ") + name), std::string::npos) << log;
            } else if (fs::is_regular_file(path)) {
                EXPECT_EQ(fileContents(path), std::string("the old ") + name);
            }
        }
        // Nothing half-written is left beside them.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("vandara.ics.") || name.starts_with("vandara.html.")) << name;
        }
        openAll();
    }
}

TEST_F(CalendarFiles, ANumberOfPastDaysThatIsNoneIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> arguments;
        std::string setting, told;
    };
    const Case cases[] = {
        {{"/TODAYBULL", "/ICAL:soon"}, "", "MAIN - SOON is an invalid number of past days\n\r"},
        {{"/ICAL:-3"}, "", "MAIN - -3 is an invalid number of past days\n\r"},
        {{"/ICAL"}, "a week",
         "ICAL - vandara.ics - VANDARA_ICAL_PAST_DAYS is not a number of days from 0 to 100000\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        const ProgramRun result = door(c.arguments, DoorRun{}, {{"VANDARA_ICAL_PAST_DAYS", c.setting}});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find(c.told), std::string::npos) << result.out;
        for (const char* name : {"vandara.ics", "todaycal.asc"}) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    }
}

}  // namespace
}  // namespace vandara::test
