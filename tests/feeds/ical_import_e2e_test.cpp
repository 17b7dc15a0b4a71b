// Importing other calendars end to end: real iCalendar files (our own feed, a public-holidays file
// with yearly rules, a club's weekly meeting with an exception and changed occurrences, events in
// other zones, broken files) imported by the real door into freshly installed data files, and
// imported again as they change at the source. After each import the counts equal a recount.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "calendar_files_fixture.h"
#include "feeds/feed_items.h"
#include "items/last_text_line.h"
#include "support/calendar_counts.h"
#include "values/times.h"

namespace vandara::test {

// An item as the calendar shows it.
struct Shown {
    int32_t date = 0, time = 0;
    std::string desc;
    std::vector<std::string> text;  // to its last line in use
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& item) {
    out << rt::mmddyy(item.date) << " " << rt::hhmm(item.time) << " \"" << item.desc << "\"";
    for (const std::string& line : item.text) out << " / " << line;
    return out;
}

namespace {

namespace fs = std::filesystem;

// What else an item holds.
struct Stored {
    Shown shown;
    int32_t id = 0, removeAfter = 0, added = 0;
    std::string owner, announced;
};

class IcalImport : public CalendarFilesTest {
protected:
    // The door's --import run, the files open again after it; the log's summary of the import
    // in `summary`.
    ProgramRun import(const std::string& file, const std::vector<std::pair<std::string, std::string>>& environment = {},
                      const DoorRun& run = {}, ProgramOptions options = {}) {
        fs::remove(dir.path() / "VANDARA.LOG");
        const ProgramRun result = runDoor({"--import=" + file}, run, environment, std::move(options));
        summary.clear();
        const std::string log = fileContents(dir.path() / "VANDARA.LOG");
        if (const size_t at = log.find(": import "); at != std::string::npos)
            summary = log.substr(at + 9, log.find('\n', at) - at - 9);
        openAll();
        EXPECT_EQ(storedCounts(), recountedCounts()) << "the counts after the import";
        return result;
    }

    // An import that went through, with its counts.
    void expectImported(const std::string& file, const std::string& counts,
                        const std::vector<std::pair<std::string, std::string>>& environment = {},
                        const DoorRun& run = {}) {
        const ProgramRun result = import(file, environment, run);
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(summary, file.substr(file.find_last_of('/') + 1) + ": " + counts) << result.out;
    }

    static std::string fixture(const char* name) { return std::string(VANDARA_FEED_TESTS) + "/import/" + name; }

    // A file of the test's own in the data directory.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name, std::ios::binary) << text;
        return dir.file(name);
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Every item in date and time order.
    static std::vector<Stored> items() {
        std::vector<Stored> found;
        const bool read = sysop::walkItems(1, 0, [&] {
            Stored item;
            item.shown = {ITM.ilEventDate, ITM.ilEventTime, ITM.s70Desc.str(), {}};
            for (int k = 0; k < LASTMEMOLINE(MMO.s70Line); ++k) item.shown.text.push_back(MMO.s70Line[k].str());
            item.id = ITM.ilID;
            item.removeAfter = ITM.ilRemoveAfter;
            item.added = ITM.ilDateAdded;
            item.owner = ITM.s40UserName.str();
            item.announced = ITM.s1Announced.str();
            found.push_back(item);
            return true;
        });
        EXPECT_TRUE(read) << rt::errorText();
        return found;
    }
    static std::vector<Shown> shown() {
        std::vector<Shown> all;
        for (const Stored& item : items()) all.push_back(item.shown);
        return all;
    }
    // What the meta table keeps of the imports.
    static std::vector<rt::MetaEntry> trackedEntries() {
        std::vector<rt::MetaEntry> entries;
        files::ITEMS.metaEntries("import/", entries);
        return entries;
    }
    static size_t tracked() { return trackedEntries().size(); }
    // An empty calendar that no import has been into.
    static void startAfresh() {
        for (rt::RecordFile* file : {&files::ITEMS, &files::MEMO, &files::CAL}) file->empty();
        for (const rt::MetaEntry& entry : trackedEntries()) files::ITEMS.eraseMeta(entry.name);
    }

    static int32_t at(int month, int day, int year = 2026) { return rt::DATE(month, day, year); }
    static int32_t time(int hour, int minute) { return rt::timeValue(hour, minute); }

    std::string summary;
};

using IcalImportOnEachEngine = OnEachEngine<IcalImport>;

std::string longLine(int k) {
    std::string line = "Line " + std::to_string(k) + ":";
    const std::string run = "\x82\xDB,;\\\xE1\xC4 ";
    while (line.size() < 69) line += run[line.size() % run.size()];
    return line + "\xB2";
}

// The feed the door writes, imported into an empty calendar, gives its items back: times of day
// and days without one, evening items, the glyphs of code page 437, the characters a feed
// escapes, eighty full lines of text, the month back the feed keeps.
TEST_F(IcalImport, OurOwnFeedComesBackAsTheSameItems) {
    std::vector<std::string> eighty;
    for (int k = 1; k <= 80; ++k) eighty.push_back(longLine(k));
    addItem(today - 31, time(12, 0), "A month back");
    addItem(today - 3, 0, "Swap meet, bring cables; and a \\ backslash",
            {"Tables, chairs; power\\strips.", "", "   Line 3, indented, after a blank one"});
    addItem(today, time(0, 0), "Midnight");
    addItem(today, time(17, 59), "The last day item");
    addItem(today, time(18, 0), "The first evening item");
    addItem(today + 1, time(19, 30), "Caf\x82 night: \x9B" "5 entry, \xE1 \xAB \xF8",
            {"\xC9\xCD\xCD\xCD\xBB  \xB0\xB1\xB2\xDB", "Stra\xE1" "e 7, <b>not bold</b> & \"quoted\""});
    addItem(at(3, 29), time(3, 30), "After the clocks went forward");
    addItem(at(4, 2), time(12, 0), "Eighty lines of text", eighty);
    addItem(at(10, 25), time(2, 30), "In the hour the clocks go back");
    addItem(at(7, 4, 2027), time(23, 45), std::string(70, '\xDB'));
    ASSERT_EQ(runDoor({"/ICAL"}, DoorRun{}, {}, {}).status, 0);
    openAll();
    const std::vector<Shown> before = shown();
    ASSERT_EQ(before.size(), 10u);
    for (rt::RecordFile* file : {&files::ITEMS, &files::MEMO, &files::CAL}) file->empty();
    const std::string feed = dir.file("feed.ics");
    fs::rename(dir.path() / "vandara.ics", feed);

    expectImported(feed, "10 added, 0 changed, 0 removed, 0 refused");
    EXPECT_EQ(shown(), before);
    for (const Stored& item : items()) {
        EXPECT_EQ(item.owner, "Sysop");
        EXPECT_EQ(item.announced, "Y");
        EXPECT_EQ(item.removeAfter, item.shown.date);
        EXPECT_EQ(item.added, today);
    }
    expectImported(feed, "0 added, 0 changed, 0 removed, 0 refused");
    EXPECT_EQ(shown(), before);
}

// Yearly rules from the first year a holiday was kept, expanded from today on for a year, or for
// as many days as the setting says; each holiday an item of its day, without a time, owned by the
// name the setting gives.
TEST_F(IcalImport, PublicHolidaysComeFromTheirYearlyRules) {
    // Named from where the door was started, the data directory elsewhere.
    TempDirectory started;
    fs::create_directory(started.path() / "feeds");
    fs::copy_file(fixture("holidays.ics"), started.path() / "feeds" / "holidays.ics");
    closeAll();
    ProgramOptions options;
    options.environment = {{"VANDARA_CLOCK", "2026-03-20 10:00"}, {"TZ", "Europe/Berlin"},
                           {"VANDARA_LOG", dir.file("VANDARA.LOG")}};
    const ProgramRun run = runProgram(started.path(), {"--data=" + dir.file(""), "--import=feeds/holidays.ics"}, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Imported holidays.ics: 5 added, 0 changed, 0 removed, 0 refused\n\r"), std::string::npos)
        << run.out;
    openAll();
    const std::vector<Shown> year = {
        {at(5, 25), 0, "Memorial Day",
         {"The last Monday of May. Offices are closed, the parade starts at the", "town hall at 10:00."}},
        {at(7, 4), 0, "Independence Day", {}},
        {at(11, 26), 0, "Thanksgiving Day", {}},
        {at(12, 25), 0, "Christmas Day", {}},
        {at(1, 1, 2027), 0, "New Year's Day", {}},
    };
    EXPECT_EQ(shown(), year);
    for (const Stored& item : items()) EXPECT_EQ(item.owner, "Sysop");

    startAfresh();
    expectImported(fixture("holidays.ics"), "11 added, 0 changed, 0 removed, 0 refused",
                   {{"VANDARA_IMPORT_DAYS", "730"}, {"VANDARA_IMPORT_OWNER", "Springfield Library"}});
    std::vector<int32_t> dates;
    for (const Stored& item : items()) {
        dates.push_back(item.shown.date);
        EXPECT_EQ(item.owner, "Springfield Library");
    }
    EXPECT_EQ(dates, (std::vector<int32_t>{at(5, 25), at(7, 4), at(11, 26), at(12, 25), at(1, 1, 2027),
                                           at(5, 31, 2027), at(7, 4, 2027), at(11, 25, 2027), at(12, 25, 2027),
                                           at(1, 1, 2028), at(2, 29, 2028)}))
        << "the leap day comes in 2028 only";
}

// A weekly meeting, less the week it does not meet, one week moved to a Tuesday and one
// cancelled, beside a single event. As the club changes its calendar, the items follow: a new
// name, a week it meets after all, the meeting moved to Tuesdays, the meeting gone. Items that
// stand for the same occurrences keep their identifiers; a caller's item is never touched.
TEST_P(IcalImportOnEachEngine, AWeeklyMeetingKeepsInStepWithItsSource) {
    const int32_t callers = addItem(at(3, 23), time(19, 30), "Club night", {}, "JOHN SMITH:SPRINGFIELD");
    const std::string source = contents(fixture("meeting.ics"));
    // A file's name and an owner that are not ASCII: a database's text takes them as UTF-8.
    const std::string file = write("klubb-\xC3\xB6rebro.ics", source);
    const std::vector<std::pair<std::string, std::string>> owner = {{"VANDARA_IMPORT_OWNER", "Radioklubb \xC3\x96rebro"}};
    expectImported(file, "14 added, 0 changed, 0 removed, 0 refused", owner);
    const std::vector<std::string> text = {
        "Weekly meeting of the radio club in the back room of the Lantern.",
        "Bring your logbook; visitors are welcome, and the first coffee is on", "the club.",
        "No meeting on Easter Monday."};
    std::vector<Shown> expected;
    for (const int32_t monday : {at(3, 23), at(3, 30), at(4, 13), at(4, 20), at(4, 27), at(5, 5), at(5, 11),
                                 at(5, 25), at(6, 1), at(6, 8), at(6, 15), at(6, 22), at(6, 29)})
        expected.push_back({monday, time(19, 30), "Club night", text});
    expected[5] = {at(5, 5), time(18, 0), "Club night (on Tuesday: the hall is taken)", text};
    expected.insert(expected.begin() + 12, Shown{at(6, 27), time(9, 0), "Field day on Cedar Hill", {}});
    expected.insert(expected.begin(), Shown{at(3, 23), time(19, 30), "Club night", {}});  // the caller's
    EXPECT_EQ(shown(), expected);
    const std::vector<Stored> first = items();
    EXPECT_EQ(first[1].owner, "Radioklubb \x99rebro") << "in code page 437";
    EXPECT_EQ(tracked(), 14u);

    expectImported(file, "0 added, 0 changed, 0 removed, 0 refused", owner);
    EXPECT_EQ(items().size(), first.size());

    // A new name, and a meeting on Easter Monday after all.
    std::string renamed = source;
    renamed.replace(renamed.find("SUMMARY:Club night\r\n"), 20, "SUMMARY:Club night (new room)\r\n");
    renamed.erase(renamed.find("EXDATE;"), renamed.find("\r\n", renamed.find("EXDATE;")) + 2 - renamed.find("EXDATE;"));
    write("klubb-\xC3\xB6rebro.ics", renamed);
    expectImported(file, "1 added, 12 changed, 0 removed, 0 refused", owner);
    std::vector<Stored> now = items();
    ASSERT_EQ(now.size(), 16u);
    EXPECT_EQ(now[0].id, callers);
    EXPECT_EQ(now[0].shown.desc, "Club night") << "the caller's item";
    EXPECT_EQ(now[3].shown, (Shown{at(4, 6), time(19, 30), "Club night (new room)", text}));
    for (const auto& [k, was] : {std::pair{1, 1}, {2, 2}, {4, 3}}) {
        EXPECT_EQ(now[k].id, first[was].id);
        EXPECT_EQ(now[k].shown.desc, "Club night (new room)");
    }
    EXPECT_EQ(now[7].shown.desc, "Club night (on Tuesday: the hall is taken)") << "the moved week keeps its own";

    // The meeting moves to Tuesdays: its items take the new dates, in order, and one more comes
    // (the week that was moved to a Tuesday stays as it was changed).
    std::string tuesdays = renamed;
    tuesdays.replace(tuesdays.find("DTSTART;TZID=Europe/Berlin:20260105T193000"), 42,
                     "DTSTART;TZID=Europe/Berlin:20260106T193000");
    tuesdays.replace(tuesdays.find("BYDAY=MO"), 8, "BYDAY=TU");
    write("klubb-\xC3\xB6rebro.ics", tuesdays);
    expectImported(file, "1 added, 13 changed, 0 removed, 0 refused", owner);
    now = items();
    ASSERT_EQ(now.size(), 17u);
    EXPECT_EQ(now[1].shown.date, at(3, 24));
    EXPECT_EQ(now[1].id, first[1].id);
    int onTuesdays = 0;
    for (const Stored& item : now)
        if (item.shown.desc == "Club night (new room)") {
            EXPECT_EQ(rt::weekday(item.shown.date), 2) << item.shown;
            EXPECT_EQ(item.shown.time, time(19, 30)) << item.shown;
            ++onTuesdays;
        }
    EXPECT_EQ(onTuesdays, 14);

    // The meeting is gone from the club's calendar: from today on, so are its items.
    std::string gone = source;
    gone.erase(gone.find("BEGIN:VEVENT"), gone.find("BEGIN:VEVENT\r\nUID:field-day") - gone.find("BEGIN:VEVENT"));
    write("klubb-\xC3\xB6rebro.ics", gone);
    expectImported(file, "0 added, 0 changed, 15 removed, 0 refused", owner);
    now = items();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].id, callers);
    EXPECT_EQ(now[1].shown.desc, "Field day on Cedar Hill");
    EXPECT_EQ(tracked(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, IcalImportOnEachEngine, everyEngine(), engineName);

// Two files are two sources: one does not remove the events of the other. An item whose owner
// is no longer the import's is left alone and forgotten, and the past stays as it was.
TEST_F(IcalImport, EachFileKeepsItsOwnEventsAndThePastStays) {
    expectImported(fixture("holidays.ics"), "5 added, 0 changed, 0 removed, 0 refused");
    expectImported(fixture("zones.ics"), "6 added, 0 changed, 0 removed, 0 refused");
    EXPECT_EQ(items().size(), 11u);
    // The sysop gives one holiday to a caller; the next import leaves it to them.
    ITM.ilID = items()[1].id;
    files::ITEMS.get(ITM_IDKey);
    ITM.s40UserName = "JOHN SMITH:SPRINGFIELD";
    files::ITEMS.rewrite();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    const std::string empty = write("holidays.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    expectImported(empty, "0 added, 0 changed, 4 removed, 0 refused");
    EXPECT_EQ(items().size(), 7u);
    EXPECT_EQ(tracked(), 6u);

    // A month later the swap meet of June 2 is past: gone from the file, it stays.
    DoorRun july;
    july.now = "2026-07-01 10:00";
    const std::string zones = contents(fixture("zones.ics"));
    const size_t swap = zones.find("BEGIN:VEVENT\r\nUID:swap-meet");
    const std::string withoutSwapMeet = zones.substr(0, swap) + zones.substr(zones.find("END:VEVENT\r\n", swap) + 12);
    expectImported(write("zones.ics", withoutSwapMeet), "0 added, 0 changed, 0 removed, 0 refused", {}, july);
    EXPECT_EQ(items().size(), 7u);
    EXPECT_EQ(tracked(), 5u);
}

// Times with the file's own VTIMEZONE, with a zone known by its name, in UTC and on a floating
// clock come on the door's clock; a date alone stays that date.
TEST_F(IcalImport, TimesFromOtherZonesComeOnTheDoorsClock) {
    struct Case {
        const char* zone;
        std::vector<std::pair<int32_t, int32_t>> starts;  // date, time, in the file's order by start
    };
    const Case cases[] = {
        {"Europe/Berlin",
         {{at(4, 2), time(2, 0)}, {at(6, 1), time(14, 0)}, {at(6, 2), time(9, 0)}, {at(6, 3), 0},
          {at(7, 11), time(1, 0)}, {at(11, 1), time(4, 0)}}},
        {"Asia/Tokyo",
         {{at(4, 2), time(9, 0)}, {at(6, 1), time(21, 0)}, {at(6, 2), time(9, 0)}, {at(6, 3), 0},
          {at(7, 11), time(8, 0)}, {at(11, 1), time(12, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        startAfresh();
        DoorRun run;
        run.zone = c.zone;
        expectImported(fixture("zones.ics"), "6 added, 0 changed, 0 removed, 0 refused", {}, run);
        std::vector<std::pair<int32_t, int32_t>> starts;
        for (const Shown& item : shown()) starts.push_back({item.date, item.time});
        EXPECT_EQ(starts, c.starts);
    }
}

// What does not parse is told by its line (and the event's UID where there is one), and nothing
// of the file is taken: the items of the last import stay as they were.
TEST_F(IcalImport, AFileThatDoesNotParseChangesNothingAndSaysWhere) {
    const std::string source = contents(fixture("meeting.ics"));
    const std::string file = write("club.ics", source);
    expectImported(file, "14 added, 0 changed, 0 removed, 0 refused");
    const std::vector<Shown> before = shown();
    const auto replaced = [&](const std::string& what, const std::string& with) {
        std::string text = source;
        text.replace(text.find(what), what.size(), with);
        return text;
    };
    struct Case {
        std::string what, text, told;
    };
    const Case cases[] = {
        {"an empty file", "", "line 1: no calendar in the file"},
        {"a web page", "<!DOCTYPE html>\r\n<html><body>Not found</body></html>\r\n",
         "line 1: no BEGIN:VCALENDAR before \"<!DOCTYPE html>\""},
        {"a file cut short", source.substr(0, source.find("BEGIN:VEVENT\r\nUID:field-day")),
         "line 1: BEGIN:VCALENDAR is never ended"},
        {"a line that is no property", replaced("LOCATION:", "LOCATION The Lantern\r\nX:"),
         "line 33 (UID club-night@radio.example.org): cannot read \"LOCATION The Lantern\""},
        {"a start that is no time", replaced("DTSTART;TZID=Europe/Berlin:20260627T090000", "DTSTART:next Saturday"),
         "line 59 (UID field-day-2026@radio.example.org): cannot read \"DTSTART:next Saturday\""},
        {"an END of another component", replaced("END:VALARM", "END:VEVENT"),
         "line 38 (UID club-night@radio.example.org): END:VEVENT where BEGIN:VALARM of line 34 ends"},
        {"a NUL byte", replaced("Club night", std::string("Club\0night", 10)), "line 29: a NUL byte: this is no text file"},
        {"text after the calendar", source + "garbage\r\n", "line 64: \"garbage\" after the calendar's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("club.ics", c.text);
        const ProgramRun result = import(file);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("IMPORT - club.ics - " + c.told), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("; nothing was imported\n\r"), std::string::npos) << result.out;
        EXPECT_NE(fileContents(dir.path() / "VANDARA.LOG").find("IMPORT - club.ics - " + c.told), std::string::npos);
        EXPECT_EQ(summary, "");
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(tracked(), 14u);
    }
    struct Unread {
        std::string what, path, told;
    };
    fs::create_directory(dir.path() / "folder.ics");
    for (const Unread& c : {Unread{"a missing file", dir.file("none.ics"), "none.ics - cannot be read: No such file"},
                            Unread{"a directory", dir.file("folder.ics"), "folder.ics - cannot be read: not a regular file"}}) {
        SCOPED_TRACE(c.what);
        const ProgramRun result = import(c.path);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("IMPORT - " + c.told), std::string::npos) << result.out;
        EXPECT_EQ(shown(), before);
    }
    const ProgramRun badDays = import(file, {{"VANDARA_IMPORT_DAYS", "a year"}});
    EXPECT_EQ(badDays.status, 1);
    EXPECT_NE(badDays.out.find("IMPORT - club.ics - VANDARA_IMPORT_DAYS is not a number of days from 1 to 3660"),
              std::string::npos)
        << badDays.out;
}

// An event that does not fit is refused by its line and UID and keeps the items it had; the
// others are imported all the same.
TEST_F(IcalImport, EventsThatDoNotFitAreRefusedAndTheOthersImported) {
    const auto event = [](const std::string& lines) { return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n"; };
    const std::string good = event("UID:good@example.org\r\nDTSTART;VALUE=DATE:20260401\r\nSUMMARY:Good\r\n");
    const std::string kept = event("UID:kept@example.org\r\nDTSTART;VALUE=DATE:20260402\r\nSUMMARY:Kept\r\n");
    const std::string file = write("events.ics", "BEGIN:VCALENDAR\r\n" + good + kept + "END:VCALENDAR\r\n");
    expectImported(file, "2 added, 0 changed, 0 removed, 0 refused");

    const std::string broken[] = {
        event("UID:kept@example.org\r\nSUMMARY:Kept, but its start is lost\r\n"),
        event("UID:far@example.org\r\nDTSTART:21500101T120000Z\r\nSUMMARY:Too far\r\n"),
        event("UID:zone@example.org\r\nDTSTART;TZID=Mars/Olympus_Mons:20260401T120000\r\nSUMMARY:Nowhere\r\n"),
        event("DTSTART;VALUE=DATE:20260403\r\nSUMMARY:No UID\r\n"),
        event("UID:busy@example.org\r\nDTSTART:20260401T000000Z\r\nRRULE:FREQ=SECONDLY\r\nSUMMARY:Busy\r\n"),
        event("UID:good@example.org\r\nDTSTART;VALUE=DATE:20260405\r\nSUMMARY:Twice\r\n"),
    };
    std::string text = "BEGIN:VCALENDAR\r\n" + good;
    for (const std::string& e : broken) text += e;
    write("events.ics", text + "END:VCALENDAR\r\n");
    const ProgramRun result = import(file);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(summary, "events.ics: 0 added, 0 changed, 0 removed, 6 refused");
    for (const char* told : {"line 7 (UID kept@example.org): no DTSTART; refused",
                             "line 11 (UID far@example.org): a date outside the calendar (1801 to 2099); refused",
                             "line 16 (UID zone@example.org): its DTSTART names a time zone that is not known: "
                             "Mars/Olympus_Mons; refused",
                             "line 21: no UID: an event must have one to be kept in step; refused",
                             "line 25 (UID busy@example.org): its RRULE gives too many occurrences to walk; refused",
                             "line 31 (UID good@example.org): a second event with this UID (the first at line 2)"}) {
        EXPECT_NE(result.out.find(std::string("IMPORT - events.ics - ") + told), std::string::npos)
            << told << "\n" << result.out;
    }
    EXPECT_EQ(shown(), (std::vector<Shown>{{at(4, 1), 0, "Good", {}}, {at(4, 2), 0, "Kept", {}}}))
        << "a refused event keeps its items, even the one refused for a second event of its UID";
}

// One batch: a write that fails on the way (a file that may grow no more) keeps nothing of the
// import, and the next one does it all.
TEST_F(IcalImport, AFailedWriteKeepsNothingOfTheImport) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int n = 0; n < 400; ++n)
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(n) + "@example.org\r\nDTSTART;VALUE=DATE:2026" +
                (n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1) + "15\r\nSUMMARY:Event " + std::to_string(n) +
                "\r\nDESCRIPTION:" + std::string(60, 'x') + "\r\nEND:VEVENT\r\n";
    const std::string file = write("many.ics", text + "END:VCALENDAR\r\n");
    addItem(today, 0, "Before the import");
    ProgramOptions small;
    small.fileSizeLimit = 1024 * 1024;
    const ProgramRun result = import(file, {}, DoorRun{}, small);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("IMPORT - many.ics - MEMO.DAT - DISK FULL; nothing was imported"), std::string::npos)
        << result.out;
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(tracked(), 0u);
    expectImported(file, "400 added, 0 changed, 0 removed, 0 refused");
    EXPECT_EQ(items().size(), 401u);
}

}  // namespace
}  // namespace vandara::test
