// The calendar files on 100,000 items, all in this month and the next: /ICAL and /HTML as the door
// runs them, each beside a plain scan of a copy of the same files in the same run (one SQLite query
// joining the items with their texts) that writes the same bytes through the same writer, with one
// write, fsync and rename. The rounds alternate the two sides; the two files of each pair must be
// equal to the byte.
//
//   feeds_bench [ITEMS]   (default 100000)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "feeds/html_page.h"
#include "feeds/ical_feed.h"
#include "items/item_text.h"
#include "items/last_text_line.h"
#include "platform/clock.h"
#include "storage/sqlite_statement.h"
#include "values/dates.h"
#include "plain_sqlite.h"
#include "rounds.h"

using namespace vandara;
namespace fs = std::filesystem;

namespace {

constexpr int kTextEvery = 5;  // one item in so many has a text of three lines
constexpr int kRounds = 5;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "feeds_bench: %s\n", what.c_str());
    std::exit(1);
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A careful plain program's file: one write, on disk before it takes the name.
void writeDurably(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
        die("cannot write " + path.string());
}

// The items from a date on in date and time order, each with its text, in one statement.
class PlainScan {
public:
    explicit PlainScan(const fs::path& dir) : db_(bench::openPlain(dir / "ITEMS.DAT", SQLITE_OPEN_READONLY)) {
        const std::string attach = "ATTACH '" + (dir / "MEMO.DAT").string() + "' AS memo";
        if (sqlite3_exec(db_, attach.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die("attach the texts");
    }
    ~PlainScan() { sqlite3_close(db_); }

    void scan(int32_t from, int32_t until, const std::function<void(const ItemRecord&, const MemoRecord&)>& each) {
        rt::SqliteStatement query(db_, "SELECT i.data, m.data FROM records i LEFT JOIN memo.records m "
                                       "ON m.IDKey_1 = i.IDKey_1 WHERE i.DateTimeKey_1 BETWEEN ?1 AND ?2 "
                                       "ORDER BY i.DateTimeKey_1, i.DateTimeKey_2, i.id");
        query.bind(1, from);
        query.bind(2, until);
        ItemRecord item;
        MemoRecord memo;
        while (query.step() == SQLITE_ROW) {
            std::memcpy(&item, query.columnBlob(0).data(), sizeof item);
            const auto text = query.columnBlob(1);
            if (text.size() == sizeof memo) {
                std::memcpy(&memo, text.data(), sizeof memo);
            } else {
                memo = MemoRecord{};
                memo.ilID = item.ilID;
            }
            each(item, memo);
        }
    }

    int32_t lastDate() {
        rt::SqliteStatement query(db_, "SELECT max(DateTimeKey_1) FROM records");
        if (query.step() != SQLITE_ROW) die("no last date");
        return static_cast<int32_t>(query.columnInt(0));
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const int64_t total = argc > 1 ? std::atoll(argv[1]) : 100000;
    const fs::path base = fs::temp_directory_path() / ("feeds-bench-" + std::to_string(getpid()));
    const fs::path ours = base / "ours", plain = base / "plain";
    if (auto failure = installDataFiles(ours)) die(*failure);
    fs::current_path(ours);
    setenv("VANDARA_LOG", "none", 1);
    setenv("VANDARA_BOARD", "Bench BBS", 1);
    const int32_t first = rt::DATE(3, 1, 2026), days = rt::DATE(5, 1, 2026) - first;
    const auto startClock = [&] { platform::clock().startAt(first, 3600001); };
    startClock();
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        if (rt::errorCode() != 0) die(std::string(entry.label) + " - " + rt::errorText());
    }
    files::CONTROL.get(1);

    std::mt19937 random(7);
    int texts = 0;
    files::ITEMS.beginBatch();
    files::MEMO.beginBatch();
    for (int64_t i = 1; i <= total; ++i) {
        clear(ITM);
        ITM.ilID = static_cast<int32_t>(i);
        ITM.s40UserName = "Caller " + std::to_string(random() % 300);
        ITM.ilEventDate = first + static_cast<int32_t>(random() % days);
        ITM.ilEventTime = random() % 4 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
        ITM.ilRemoveAfter = ITM.ilEventDate;
        ITM.ilDateAdded = first;
        ITM.s70Desc = "Item " + std::to_string(i) + " of the community calendar, in the caf\x82";
        files::ITEMS.add();
        if (i % kTextEvery == 0) {
            GETMEMO(ITM.ilID, "U");
            MMO.s70Line[0] = "First line of the text of item " + std::to_string(i) + "; with a comma, too";
            MMO.s70Line[2] = "Third line, after a blank one \xC4\xC4\xC4";
            files::MEMO.rewrite();
            ++texts;
        }
        if (i % 5000 == 0) {
            files::ITEMS.endBatch();
            files::MEMO.endBatch();
            files::ITEMS.beginBatch();
            files::MEMO.beginBatch();
        }
    }
    files::ITEMS.endBatch();
    files::MEMO.endBatch();
    if (rt::errorCode() != 0) die("load: " + rt::errorText());
    fs::create_directories(plain);
    for (const auto& entry : files::openingOrder()) entry.file.close();
    for (const char* name : {"ITEMS.DAT", "MEMO.DAT"}) fs::copy_file(ours / name, plain / name);
    for (const auto& entry : files::openingOrder()) entry.file.open();
    files::CONTROL.get(1);
    PlainScan scan(plain);

    std::printf("%" PRId64 " items from March 1 to April 30, %d texts\n\n", total, texts);
    bench::tableHeader("seconds", "plain");

    const auto ourFeed = [&] {
        startClock();
        return bench::secondsOf([] {
            if (!sysop::writeIcalFeed(0)) die("/ICAL failed");
        });
    };
    const auto plainFeed = [&] {
        startClock();
        return bench::secondsOf([&] {
            const sysop::IcalCalendar calendar = sysop::icalCalendar(first, std::max(first, scan.lastDate()));
            std::string out;
            sysop::IcalWriter feed(out, calendar);
            feed.begin();
            scan.scan(first, INT32_MAX, [&](const ItemRecord& item, const MemoRecord& memo) {
                feed.event(item, memo.s70Line, LASTMEMOLINE(memo.s70Line));
            });
            feed.end();
            writeDurably(plain / "vandara.ics", out);
        });
    };
    const bench::Comparison ical = bench::compare(kRounds, ourFeed, plainFeed);
    if (fileBytes(ours / "vandara.ics") != fileBytes(plain / "vandara.ics")) die("the two feeds differ");
    bench::tableRow("/ICAL: vandara.ics, " + std::to_string(fs::file_size(ours / "vandara.ics") >> 20) + " MB", ical,
                    "%.3f");

    const auto ourPage = [&] {
        startClock();
        return bench::secondsOf([] {
            if (!sysop::writeHtmlPage()) die("/HTML failed");
        });
    };
    const auto plainPage = [&] {
        startClock();
        return bench::secondsOf([&] {
            const sysop::HtmlCalendar calendar = sysop::htmlCalendar();
            sysop::HtmlWriter page(calendar);
            scan.scan(calendar.firstDay(), calendar.lastDay(), [&](const ItemRecord& item, const MemoRecord& memo) {
                page.item(item, memo.s70Line, LASTMEMOLINE(memo.s70Line));
            });
            std::string out;
            page.finish(out);
            writeDurably(plain / "vandara.html", out);
        });
    };
    const bench::Comparison html = bench::compare(kRounds, ourPage, plainPage);
    if (fileBytes(ours / "vandara.html") != fileBytes(plain / "vandara.html")) die("the two pages differ");
    bench::tableRow("/HTML: vandara.html, " + std::to_string(fs::file_size(ours / "vandara.html") >> 20) + " MB",
                    html, "%.3f");

    for (const auto& entry : files::openingOrder()) entry.file.close();
    fs::current_path(base.parent_path());
    fs::remove_all(base);
    return 0;
}
