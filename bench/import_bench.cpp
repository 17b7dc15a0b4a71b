// Importing another calendar: an iCalendar file of 10,000 events (each with a time or a day, a
// summary and a two-line description) imported into empty data files as the door does it (read
// with libical, each occurrence tracked in ITEMS.DAT's meta table), beside writing the same items
// (their identifiers in one block, each item, its text and its count) through the item
// transaction alone, in one transaction too. The rounds alternate the two sides, each on fresh
// files; the items of each pair must come out the same. Then the same file imported again, which
// finds nothing changed.
//
//   import_bench [EVENTS [ROUNDS]]   (default 10000 and 5)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "feeds/feed_items.h"
#include "feeds/ical_import.h"
#include "items/day_counts.h"
#include "items/item_transaction.h"
#include "items/last_text_line.h"
#include "platform/clock.h"
#include "rounds.h"
#include "values/dates.h"

using namespace vandara;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "import_bench: %s\n", what.c_str());
    std::exit(1);
}

// The events, spread over the year from today, as another calendar program writes them.
std::string calendarFile(int events) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Club Calendar//EN\r\n";
    char line[160];
    for (int n = 0; n < events; ++n) {
        const int32_t day = rt::DATE(3, 20, 2026) + n % 365;
        const rt::CivilDate date = rt::civilDate(day);
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(n) + "@club.example.org\r\nDTSTAMP:20260301T120000Z\r\n";
        if (n % 4 == 0)
            std::snprintf(line, sizeof line, "DTSTART;VALUE=DATE:%04d%02d%02d\r\n", date.year, date.month, date.day);
        else
            std::snprintf(line, sizeof line, "DTSTART:%04d%02d%02dT%02d%02d00\r\n", date.year, date.month, date.day,
                          8 + n % 14, n % 4 * 15);
        text += line;
        text += "SUMMARY:Event " + std::to_string(n) + " of the club\\, in the caf\xC3\xA9\r\n";
        text += "DESCRIPTION:First line of the description of event " + std::to_string(n) +
                "\\; with a comma\\, too\\nSecond line\\, after the first\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

struct Item {
    ItemRecord record;
    TextLines text;
};

std::vector<Item> itemsOfFiles() {
    std::vector<Item> items;
    if (!sysop::walkItems(1, 0, [&] {
            items.push_back({ITM, MMO.s70Line});
            return true;
        }))
        die("read the items: " + rt::errorText());
    return items;
}

// A round's data files: freshly installed, open, the current directory.
class FreshFiles {
public:
    FreshFiles(const fs::path& base, int round) : dir_(base / ("round-" + std::to_string(round))) {
        if (auto failure = installDataFiles(dir_)) die(*failure);
        fs::current_path(dir_);
        for (const auto& entry : files::openingOrder()) {
            entry.file.open();
            if (rt::errorCode() != 0) die(std::string(entry.label) + " - " + rt::errorText());
        }
    }
    ~FreshFiles() {
        for (const auto& entry : files::openingOrder()) entry.file.close();
        fs::current_path(dir_.parent_path());
        fs::remove_all(dir_);
    }

private:
    fs::path dir_;
};

// The console's line of each import goes nowhere, so that the table stays readable.
void quietly(const std::function<void()>& work) {
    std::fflush(stdout);
    const int saved = ::dup(1), none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(none, 1);
    work();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(none);
    ::close(saved);
}

bool sameItems(const std::vector<Item>& a, const std::vector<Item>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const ItemRecord &x = a[k].record, &y = b[k].record;
        if (x.ilEventDate != y.ilEventDate || x.ilEventTime != y.ilEventTime || !(x.s70Desc == y.s70Desc) ||
            textOf(a[k].text) != textOf(b[k].text))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path base = fs::temp_directory_path() / ("import-bench-" + std::to_string(getpid()));
    fs::create_directories(base);
    setenv("VANDARA_LOG", "none", 1);
    platform::clock().startAt(rt::DATE(3, 20, 2026), 3600001);
    const std::string file = (base / "club.ics").string();
    std::ofstream(file, std::ios::binary) << calendarFile(events);

    // The items the import makes, for the other side to write.
    std::vector<Item> wanted;
    {
        FreshFiles files(base, -1);
        quietly([&] {
            if (!sysop::importCalendar(file)) die("the import failed");
        });
        wanted = itemsOfFiles();
    }
    if (static_cast<int>(wanted.size()) != events) die("the import made " + std::to_string(wanted.size()) + " items");

    int round = 0;
    double again = 0;
    std::vector<double> reimports;
    const bench::Comparison comparison = bench::compare(
        rounds,
        [&] {
            FreshFiles files(base, round++);
            double took = 0;
            quietly([&] {
                took = bench::secondsOf([&] {
                    if (!sysop::importCalendar(file)) die("the import failed");
                });
                again = bench::secondsOf([&] {
                    if (!sysop::importCalendar(file)) die("the import again failed");
                });
            });
            reimports.push_back(again);
            if (!sameItems(itemsOfFiles(), wanted)) die("the import made other items");
            return took;
        },
        [&] {
            FreshFiles files(base, round++);
            const double took = bench::secondsOf([&] {
                int32_t id = takeItemIds(static_cast<int32_t>(wanted.size()));
                ItemTransaction transaction(ItemTransaction::Kind::Save);
                for (const Item& item : wanted) {
                    ITM = item.record;
                    ITM.ilID = id++;
                    files::ITEMS.add();
                    if (!transaction.check(files::ITEMS)) break;
                    MMO.ilID = ITM.ilID;
                    MMO.s70Line = item.text;
                    files::MEMO.add();
                    if (!transaction.check(files::MEMO)) break;
                    adjustCount(ITM.ilEventDate, ITM.ilEventTime, 1);
                    if (!transaction.check(files::CAL)) break;
                }
                if (!transaction.commit()) die("the plain side failed: " + transaction.failureText());
            });
            if (!sameItems(itemsOfFiles(), wanted)) die("the plain side made other items");
            return took;
        });

    std::printf("%d events, %d rounds each, on fresh data files\n\n", events, rounds);
    bench::tableHeader("seconds", "item transaction alone");
    bench::tableRow("import of " + std::to_string(events) + " events", comparison, "%.3f");
    std::printf("\nthe same file imported again (nothing changed): %s s\n",
                bench::text(bench::spreadOf(reimports), "%.3f").c_str());
    fs::current_path(base.parent_path());
    fs::remove_all(base);
    return 0;
}
