// The calendar on 1,000,000 items: drawing the month view (its title, day numbers and each
// date's counts from CAL.DAT) and loading a day list page (ten items of a date from ITEMS.DAT),
// beside the plain SQLite way to read the same in the same run: one range query over the
// month's dates, and the page as one query of ten rows.
//
//   calendar_bench [ITEMS]   (default 1000000)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "calendar/day_page.h"
#include "calendar/month_screen.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "items/day_counts.h"
#include "plain_sqlite.h"
#include "rounds.h"
#include "storage/record_file.h"
#include "values/dates.h"

using namespace vandara;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFirstYear = 1992;
constexpr int kYears = 100;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "calendar_bench: %s\n", what.c_str());
    std::exit(1);
}

// A prepared statement on a connection of the benchmark's own.
class Query {
public:
    Query(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    }
    ~Query() { sqlite3_finalize(statement_); }
    Query& bind(int index, int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Query& bindBytes(int index, const void* bytes, int size) {
        sqlite3_bind_blob(statement_, index, bytes, size, SQLITE_STATIC);
        return *this;
    }
    // Steps once; true with a row.
    bool row() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE) fail(sqlite3_errmsg(db_));
        return result == SQLITE_ROW;
    }
    const void* blob(int column) const { return sqlite3_column_blob(statement_, column); }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    void reset() { sqlite3_reset(statement_); }
    void run() {
        row();
        reset();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

sqlite3* connect(const char* path) { return bench::openPlain(path); }

// Writes the records straight into a file's table, then lets the record file compute its keys.
template <class Record>
void fill(const char* path, const rt::RecordLayout& layout, const std::vector<Record>& records) {
    sqlite3* db = connect(path);
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    {
        Query insert(db, "INSERT INTO records(data) VALUES (?1)");
        for (const Record& record : records) {
            insert.bindBytes(1, &record, sizeof record).run();
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Record buffer;
    rt::RecordFile file(layout, path, &buffer);
    file.build();
    if (rt::errorCode() != 0) fail(std::string(path) + ": " + rt::errorText());
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / ("calendar-bench-" + std::to_string(getpid()));
    if (auto failure = installDataFiles(dir)) fail(*failure);
    std::filesystem::current_path(dir);

    // Items spread over a hundred years, a third without a time; CAL.DAT counts them.
    const int32_t first = rt::DATE(1, 1, kFirstYear), days = rt::DATE(1, 1, kFirstYear + kYears) - first;
    std::mt19937 random(1);
    std::vector<ItemRecord> items(static_cast<size_t>(count));
    std::map<int32_t, CalRecord> counts;
    for (int64_t i = 0; i < count; ++i) {
        ItemRecord& item = items[static_cast<size_t>(i)];
        item.ilID = static_cast<int32_t>(i + 1);
        item.s40UserName = "Caller " + std::to_string(random() % 500);
        item.ilEventDate = first + static_cast<int32_t>(random() % static_cast<unsigned>(days));
        item.ilEventTime = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
        item.ilRemoveAfter = item.ilEventDate;
        item.s70Desc = "Item " + std::to_string(i + 1);
        CalRecord& date = counts[item.ilEventDate];
        date.ilDate = item.ilEventDate;
        if (isEveningItem(item.ilEventTime))
            date.isEveningCount += 1;
        else
            date.isDayCount += 1;
    }
    std::vector<CalRecord> dates;
    for (const auto& [date, record] : counts) dates.push_back(record);
    const auto loadStart = Clock::now();
    fill("ITEMS.DAT", itemsLayout, items);
    fill("CAL.DAT", calLayout, dates);
    std::printf("%" PRId64 " items on %zu dates, files made in %.1f s\n\n", count, dates.size(),
                std::chrono::duration<double>(Clock::now() - loadStart).count());

    files::ITEMS.open();
    files::CAL.open();
    if (rt::errorCode() != 0) fail(rt::errorText());
    sqlite3* itemsDb = connect("ITEMS.DAT");
    sqlite3* calDb = connect("CAL.DAT");

    // The same months and dates for both sides.
    constexpr int kRounds = 2000;
    std::vector<std::pair<int, int>> months;
    std::vector<int32_t> pageDates;
    for (int i = 0; i < kRounds; ++i) {
        months.emplace_back(static_cast<int>(random() % 12) + 1, kFirstYear + static_cast<int>(random() % kYears));
        pageDates.push_back(first + static_cast<int32_t>(random() % static_cast<unsigned>(days)));
    }

    bench::tableHeader("microseconds each", "plain SQLite");
    calendar::MonthScreen screen;
    screen.open();
    const auto drawMonth = [&](int i) {
        screen.drawMonth(months[static_cast<size_t>(i)].first, months[static_cast<size_t>(i)].second);
    };
    Query monthCounts(calDb, "SELECT data FROM records WHERE DateKey_1 BETWEEN ?1 AND ?2 ORDER BY DateKey_1, id");
    CalRecord found;
    const auto lookUpMonth = [&](int i) {
        const auto [month, year] = months[static_cast<size_t>(i)];
        const int32_t firstOfMonth = rt::DATE(month, 1, year);
        monthCounts.bind(1, firstOfMonth).bind(2, firstOfMonth + rt::daysInMonth(month, year) - 1);
        while (monthCounts.row()) std::memcpy(&found, monthCounts.blob(0), sizeof found);
        monthCounts.reset();
    };
    const auto loadPage = [&](int i) {
        calendar::DayPage page(pageDates[static_cast<size_t>(i)]);
        page.loadFirst();
    };
    Query firstTen(itemsDb, "SELECT data FROM records WHERE DateTimeKey_1 = ?1 ORDER BY DateTimeKey_2, id LIMIT 10");
    ItemRecord item;
    const auto lookUpPage = [&](int i) {
        firstTen.bind(1, pageDates[static_cast<size_t>(i)]);
        while (firstTen.row()) std::memcpy(&item, firstTen.blob(0), sizeof item);
        firstTen.reset();
    };
    const auto side = [&](const std::function<void(int)>& call) {
        return [&call] { return bench::microsecondsPerCall(kRounds, call); };
    };
    constexpr int kTurns = 7;
    bench::tableRow("month view: draw a month", bench::compare(kTurns, side(drawMonth), side(lookUpMonth)));
    bench::tableRow("day list: load the first page", bench::compare(kTurns, side(loadPage), side(lookUpPage)));
    const std::function<void(int)> openDay = [&](int i) {
        drawMonth(i);
        loadPage(i);
    };
    const std::function<void(int)> lookUpDay = [&](int i) {
        lookUpMonth(i);
        lookUpPage(i);
    };
    bench::tableRow("a day opened from its month: both", bench::compare(kTurns, side(openDay), side(lookUpDay)));
    std::printf(
        "\nplain SQLite: the month is one range query over its dates, the page one query of the date's "
        "first ten items (LIMIT 10).\n");

    screen.close();
    files::ITEMS.close();
    files::CAL.close();
    sqlite3_close(itemsDb);
    sqlite3_close(calDb);
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return 0;
}
