// Bulletins byte for byte: the ASCII and ANSI frames, the header, the item blocks, the empty day,
// the closing line, and which items the new-items bulletin lists and marks.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sysop/bulletins.h"
#include "sysop_fixture.h"
#include "values/dates.h"
#include "values/times.h"

namespace vandara {
namespace {

// The expected bytes are spelled out here from the bulletin layout, never taken from the code
// under test.
const std::string CRLF = "\r\n";
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string stars() { return std::string(79, '*') + CRLF; }
std::string asciiLine(const std::string& inside) { return "*" + inside + "*" + CRLF; }
std::string ansiLine(const std::string& inside) { return "\xDE" + inside + "\xDD" + CRLF; }
const std::string kAnsiTop = "\x1b[1;37;44m\xDE" + std::string(77, '\xDF') + "\xDD" + CRLF;
const std::string kAnsiBottom = "\xDE" + std::string(77, '\xDC') + "\xDD" + CRLF;
const std::string kClosing = "\x1b[0m" + CRLF;

std::string asciiHeader(const std::string& centredTitle) {
    return stars() + asciiLine(centredTitle) + stars() + asciiLine(blanks(77));
}
std::string ansiHeader(const std::string& centredTitle) {
    return kAnsiTop + "\xDE\x1b[5m" + centredTitle + "\x1b[0m\x1b[1;37;44m\xDD" + CRLF + kAnsiBottom +
           ansiLine(blanks(77));
}

// Dated 5 March 1993, title 36 characters: 21 blanks before, 20 after.
const std::string kTodayTitle = blanks(21) + "Calendar of Events for March 5, 1993" + blanks(20);
const std::string kTomorrowTitle = blanks(21) + "Calendar of Events for March 6, 1993" + blanks(20);
// 37 characters: 20 blanks on each side.
const std::string kNewTitle = blanks(20) + "New Item(s) in the Calendar of Events" + blanks(20);

std::string fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Bulletins : public test::SysopTest {
protected:
    static bool exists(const char* name) { return std::filesystem::exists(name); }
    static std::vector<std::string> marks() {
        std::vector<std::string> out;
        for (const auto& item : storedItems()) out.push_back(item.announced);
        return out;
    }
    static void writeFile(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
    // The stored bytes of a record replaced by two, as a damaged disk might leave them.
    static void damageItem(int64_t pointer) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("ITEMS.DAT", &db), SQLITE_OK);
        const std::string sql = "UPDATE records SET data = x'0102' WHERE id = " + std::to_string(pointer);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(Bulletins, ADayWithoutItemsWritesTheSixLinesAndTheClosingLine) {
    addItem(today - 1, 0, today - 1);
    addItem(today + 2, 0, today + 2);
    MAKEBULL(kTodayBulletin);
    const std::string noItems = blanks(32) + "No Items Found" + blanks(31);
    EXPECT_EQ(fileBytes("todaycal.asc"), asciiHeader(kTodayTitle) + asciiLine(noItems) + stars());
    EXPECT_EQ(fileBytes("todaycal.ans"), ansiHeader(kTodayTitle) + ansiLine(noItems) + kAnsiBottom + kClosing);
    EXPECT_FALSE(exists("tmrwcal.asc"));
    EXPECT_FALSE(exists("newcal.asc"));
}

TEST_F(Bulletins, ItemBlocksInDateAndTimeOrderWithTheTwelveHourTime) {
    // Added out of order: the bulletin follows the date and time.
    addItem(today, rt::timeValue(12, 0), today, "Noon meeting");
    addItem(today, rt::timeValue(9, 5), today, "Breakfast club", "Y");
    addItem(today, rt::timeValue(0, 30), today, "Midnight owls");
    addItem(today + 1, rt::timeValue(23, 45), today + 1, "Late show");
    MAKEBULL(kTodayBulletin);
    const auto block = [](const std::string& when, const std::string& desc, auto line, auto bottom) {
        return line(blanks(29) + when + blanks(28)) + line(blanks(4) + desc + blanks(70 - desc.size() + 3)) +
               line(blanks(77)) + bottom;
    };
    const std::string asciiItems = block("MAR  5,1993  12:30AM", "Midnight owls", asciiLine, stars()) +
                                   block("MAR  5,1993   9:05AM", "Breakfast club", asciiLine, stars()) +
                                   block("MAR  5,1993  12:00PM", "Noon meeting", asciiLine, stars());
    EXPECT_EQ(fileBytes("todaycal.asc"), asciiHeader(kTodayTitle) + asciiItems);
    const std::string ansiItems = block("MAR  5,1993  12:30AM", "Midnight owls", ansiLine, kAnsiBottom) +
                                  block("MAR  5,1993   9:05AM", "Breakfast club", ansiLine, kAnsiBottom) +
                                  block("MAR  5,1993  12:00PM", "Noon meeting", ansiLine, kAnsiBottom);
    EXPECT_EQ(fileBytes("todaycal.ans"), ansiHeader(kTodayTitle) + ansiItems + kClosing);

    MAKEBULL(kTomorrowBulletin);
    EXPECT_EQ(fileBytes("tmrwcal.asc"),
              asciiHeader(kTomorrowTitle) + block("MAR  6,1993  11:45PM", "Late show", asciiLine, stars()));
    EXPECT_EQ(marks(), (std::vector<std::string>{"", "Y", "", ""})) << "only the new-items bulletin marks";
}

TEST_F(Bulletins, TextLinesUpToTheLastFilledOneAndAnItemWithoutATime) {
    addItem(today, 0, today, "No time given", "", {"First line", "", "Third line"});
    MAKEBULL(kTodayBulletin);
    const std::string expected = asciiHeader(kTodayTitle) + asciiLine(blanks(29) + "MAR  5,1993" + blanks(37)) +
                                 asciiLine(blanks(4) + "No time given" + blanks(60)) + asciiLine(blanks(77)) +
                                 asciiLine(blanks(4) + "First line" + blanks(63)) + asciiLine(blanks(77)) +
                                 asciiLine(blanks(4) + "Third line" + blanks(63)) + stars();
    EXPECT_EQ(fileBytes("todaycal.asc"), expected);
}

// A description or text line stored by another writer with control bytes in it (an ESC sequence
// that clears a reader's screen, a title, a bell, NUL, the 8-bit CSI) shows a blank for each in
// both files; other characters of the code page stay.
TEST_F(Bulletins, ControlBytesOfStoredTextsAreBlanks) {
    addItem(today, 0, today, std::string("A\x1b[2J\x1b]2;T\x07") + std::string(1, '\0') + "\x9b" "1mB\x82",
            "", {"x\x7fy\x1b[6n", "\x1b"});
    MAKEBULL(kTodayBulletin);
    const auto block = [](auto line, const std::string& bottom) {
        return line(blanks(29) + "MAR  5,1993" + blanks(37)) + line(blanks(4) + "A [2J ]2;T   1mB\x82" + blanks(56)) +
               line(blanks(77)) + line(blanks(4) + "x y [6n" + blanks(66)) + line(blanks(77)) + bottom;
    };
    EXPECT_EQ(fileBytes("todaycal.asc"), asciiHeader(kTodayTitle) + block(asciiLine, stars()));
    EXPECT_EQ(fileBytes("todaycal.ans"), ansiHeader(kTodayTitle) + block(ansiLine, kAnsiBottom) + kClosing);
}

TEST_F(Bulletins, NewItemsAreListedOnceFromTodayOnAndMarkedByTheAnsiRun) {
    addItem(today - 1, 0, today - 1, "Yesterday");  // never listed, whatever its mark
    addItem(today, rt::timeValue(20, 0), today, "Tonight");
    addItem(today, rt::timeValue(8, 0), today, "Already announced", "Y");
    addItem(today + 3, rt::timeValue(14, 30), today + 3, "Next week");
    MAKEBULL(kNewItemsBulletin);
    const std::string asciiBlocks =
        asciiLine(blanks(29) + "MAR  5,1993   8:00PM" + blanks(28)) + asciiLine(blanks(4) + "Tonight" + blanks(66)) +
        asciiLine(blanks(77)) + stars() + asciiLine(blanks(29) + "MAR  8,1993   2:30PM" + blanks(28)) +
        asciiLine(blanks(4) + "Next week" + blanks(64)) + asciiLine(blanks(77)) + stars();
    const std::string ascii = asciiHeader(kNewTitle) + asciiBlocks;
    EXPECT_EQ(fileBytes("newcal.asc"), ascii);
    const std::string ansi = fileBytes("newcal.ans");
    EXPECT_EQ(ansi.substr(0, ansiHeader(kNewTitle).size()), ansiHeader(kNewTitle));
    EXPECT_EQ(ansi.size(), ansiHeader(kNewTitle).size() + 8 * 81 + kClosing.size()) << "two blocks of 4 lines";
    EXPECT_EQ(ansi.substr(ansi.size() - kClosing.size()), kClosing);
    EXPECT_EQ(marks(), (std::vector<std::string>{"", "Y", "Y", "Y"}));

    // Nothing new: nothing is written, the files of the first call stay.
    MAKEBULL(kNewItemsBulletin);
    EXPECT_EQ(fileBytes("newcal.asc"), ascii);
    EXPECT_EQ(fileBytes("newcal.ans"), ansi);
}

TEST_F(Bulletins, NoNewItemCreatesNoFile) {
    addItem(today - 1, 0, today - 1, "Yesterday");
    addItem(today, 0, today, "Scheduled", "Y");
    MAKEBULL(kNewItemsBulletin);
    EXPECT_FALSE(exists("newcal.asc"));
    EXPECT_FALSE(exists("newcal.ans"));
}

TEST_F(Bulletins, AnyOtherKindWritesNothing) {
    addItem(today, 0, today);
    for (const uint8_t kind : {0, 4, 255}) MAKEBULL(kind);
    for (const char* name : {"newcal.asc", "newcal.ans", "todaycal.asc", "todaycal.ans", "tmrwcal.asc", "tmrwcal.ans"})
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_EQ(marks(), (std::vector<std::string>{""}));
}

// Bulletins go to the current directory; one that has gone away takes no file.
TEST_F(Bulletins, ABulletinThatCannotBeCreatedStopsAtOnceAndMarksNothing) {
    addItem(today, 0, today, "New");
    const auto away = dir.path() / "gone";
    std::filesystem::create_directory(away);
    std::filesystem::current_path(away);
    std::filesystem::remove(away);
    MAKEBULL(kNewItemsBulletin);
    MAKEBULL(kTodayBulletin);
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(marks(), (std::vector<std::string>{""}));
    EXPECT_NE(test::screenDump().find("MAKEBULL - newcal.asc - FILE NOT FOUND"), std::string::npos)
        << test::screenDump();
    EXPECT_NE(test::screenDump().find("MAKEBULL - todaycal.asc - FILE NOT FOUND"), std::string::npos);
}

// An ANSI file that cannot take the place of the old one has announced nothing: the items stay
// unmarked for the next bulletin, and the old file stays.
TEST_F(Bulletins, ItemsAreMarkedOnlyOnceTheAnsiFileIsInPlace) {
    addItem(today, 0, today, "New");
    std::filesystem::create_directory("newcal.ans");
    MAKEBULL(kNewItemsBulletin);
    EXPECT_FALSE(fileBytes("newcal.asc").empty());
    EXPECT_TRUE(std::filesystem::is_directory("newcal.ans"));
    EXPECT_EQ(marks(), (std::vector<std::string>{""}));
    EXPECT_NE(test::screenDump().find("MAKEBULL - newcal.ans - "), std::string::npos) << test::screenDump();

    std::filesystem::remove("newcal.ans");
    MAKEBULL(kNewItemsBulletin);
    EXPECT_EQ(marks(), (std::vector<std::string>{"Y"}));
    EXPECT_TRUE(std::filesystem::is_regular_file("newcal.ans"));
}

// Half a bulletin is none: an item that cannot be read, or a file that cannot be written to the
// end, leaves both old files as they were, marks nothing and is told after the run.
TEST_F(Bulletins, ABulletinThatCannotBeCompletedLeavesTheOldFilesAndMarksNothing) {
    struct Case {
        const char* what;
        uint8_t kind;
        const char* ascii;
        const char* ansi;
        bool damaged;  // else the file size limit stops the writes
        const char* told;
    };
    const Case cases[] = {
        {"new items, an item damaged", kNewItemsBulletin, "newcal.asc", "newcal.ans", true,
         "MAKEBULL - newcal.asc - DATA FILE IS DAMAGED"},
        {"today, an item damaged", kTodayBulletin, "todaycal.asc", "todaycal.ans", true,
         "MAKEBULL - todaycal.asc - DATA FILE IS DAMAGED"},
        {"new items, the disk refuses", kNewItemsBulletin, "newcal.asc", "newcal.ans", false,
         "MAKEBULL - newcal.asc - DISK FULL"},
        {"tomorrow, the disk refuses", kTomorrowBulletin, "tmrwcal.asc", "tmrwcal.ans", false,
         "MAKEBULL - tmrwcal.asc - DISK FULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::ITEMS.empty();
        writeFile(c.ascii, "old ascii\r\n");
        writeFile(c.ansi, "old ansi\r\n");
        const int32_t day = c.kind == kTomorrowBulletin ? today + 1 : today;
        for (int i = 0; i < 3; ++i) addItem(day, rt::timeValue(9 + i, 0), today, "New");
        const rt::RecordPointer second = files::ITEMS.pointer() - 1;
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.damaged) {
            damageItem(second);
        } else {
            rlimit small = old;
            small.rlim_cur = 200;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        MAKEBULL(c.kind);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        EXPECT_EQ(fileBytes(c.ascii), "old ascii\r\n");
        EXPECT_EQ(fileBytes(c.ansi), "old ansi\r\n");
        for (const auto& entry : std::filesystem::directory_iterator("."))
            for (const char* name : {c.ascii, c.ansi})
                EXPECT_FALSE(entry.path().filename().string().starts_with(std::string(name) + "."))
                    << entry.path() << " left behind";
        if (!c.damaged) {
            EXPECT_EQ(marks(), (std::vector<std::string>{"", "", ""}));
        }
        files::ITEMS.get(second - 1);
        EXPECT_EQ(ITM.s1Announced.str(), "");
        EXPECT_NE(test::screenDump().find(c.told), std::string::npos) << test::screenDump();
    }
}

}  // namespace
}  // namespace vandara
