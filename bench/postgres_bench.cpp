// The work of records_bench and calendar_bench with the files on PostgreSQL: what the procedures'
// reads, NEXTID, a month view and a day list page cost through the record files, beside the
// fastest plain libpq statements for the same work on the same server in the same run; and
// NEXTID from 8 processes at once on PostgreSQL beside SQLite files.
//
//   postgres_bench [ITEMS]   (default 1000000; the server is VANDARA_TEST_DATABASE)
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "calendar/day_page.h"
#include "calendar/month_screen.h"
#include "items/day_counts.h"
#include "data/files.h"
#include "data/install.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "values/dates.h"
#include "control/errors.h"
#include "rounds.h"
#include "storage/record_file.h"

using namespace vandara;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFirstYear = 1992;
constexpr Oid kBigint = 20, kBytea = 17;
constexpr int kYears = 100;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "postgres_bench: %s\n", what.c_str());
    std::exit(1);
}

void checkRecordFile(const char* what) {
    if (rt::errorCode() != 0) die(std::string(what) + ": " + rt::errorText());
}

void putBigEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A libpq connection of the benchmark's own, with statements prepared once and run with binary
// values and results: the plain side.
class Plain {
public:
    explicit Plain(const std::string& setting) : conn_(PQconnectdb(setting.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) die(PQerrorMessage(conn_));
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Plain() { PQfinish(conn_); }

    void execute(const char* sql) {
        PGresult* result = PQexec(conn_, sql);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            die(std::string(sql) + ": " + PQerrorMessage(conn_));
        PQclear(result);
    }
    // Values are bigints, but for those the statement casts to text or bytea.
    void prepare(const char* name, const char* sql, std::vector<Oid> types) {
        PGresult* result = PQprepare(conn_, name, sql, static_cast<int>(types.size()), types.data());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) die(std::string(sql) + ": " + PQerrorMessage(conn_));
        PQclear(result);
    }
    // Runs a prepared statement whose values are all bigints but those given as text; with
    // `unflushed`, in a transaction of its own whose commit does not wait for the disk, sent
    // with it in one round trip.
    PGresult* run(const char* name, const std::vector<int64_t>& numbers, const std::vector<std::string>& texts = {},
                  const std::vector<std::string>& bytes = {}, bool unflushed = false) {
        std::vector<std::string> values;
        std::vector<int> formats;
        for (const int64_t n : numbers) {
            std::string v;
            putBigEndian(v, static_cast<uint64_t>(n), 8);
            values.push_back(v);
        }
        values.insert(values.end(), texts.begin(), texts.end());
        values.insert(values.end(), bytes.begin(), bytes.end());
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        for (const std::string& v : values) {
            pointers.push_back(v.data());
            lengths.push_back(static_cast<int>(v.size()));
            formats.push_back(1);
        }
        const int count = static_cast<int>(values.size());
        PGresult* result = nullptr;
        if (unflushed) {
            PQenterPipelineMode(conn_);
            PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 1);
            PQsendQueryParams(conn_, "SET LOCAL synchronous_commit TO off", 0, nullptr, nullptr, nullptr, nullptr, 1);
            PQsendQueryPrepared(conn_, name, count, pointers.data(), lengths.data(), formats.data(), 1);
            PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 1);
            PQpipelineSync(conn_);
            for (int command = 0; command < 4; ++command) {
                PGresult* got = PQgetResult(conn_);
                while (PGresult* more = PQgetResult(conn_)) PQclear(more);
                if (command == 2)
                    result = got;
                else
                    PQclear(got);
            }
            PQclear(PQgetResult(conn_));  // the sync
            PQexitPipelineMode(conn_);
        } else {
            result = PQexecPrepared(conn_, name, count, pointers.data(), lengths.data(), formats.data(), 1);
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            die(std::string(name) + ": " + PQerrorMessage(conn_));
        return result;
    }
    // Statements as they stand before and after a prepared one with byte values, sent together in
    // one round trip; the prepared one's result.
    PGresult* sequence(const std::vector<const char*>& before, const char* name, const std::vector<std::string>& bytes,
                       const char* after = nullptr) {
        std::vector<const char*> pointers;
        std::vector<int> lengths, formats;
        for (const std::string& v : bytes) {
            pointers.push_back(v.data());
            lengths.push_back(static_cast<int>(v.size()));
            formats.push_back(1);
        }
        PQenterPipelineMode(conn_);
        for (const char* sql : before) PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 1);
        PQsendQueryPrepared(conn_, name, static_cast<int>(bytes.size()), pointers.data(), lengths.data(), formats.data(), 1);
        if (after) PQsendQueryParams(conn_, after, 0, nullptr, nullptr, nullptr, nullptr, 1);
        PQpipelineSync(conn_);
        PGresult* result = nullptr;
        const size_t commands = before.size() + 1 + (after ? 1 : 0);
        for (size_t command = 0; command < commands; ++command) {
            PGresult* got = PQgetResult(conn_);
            while (PGresult* more = PQgetResult(conn_)) PQclear(more);
            const ExecStatusType status = PQresultStatus(got);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) die(std::string(name) + ": " + PQerrorMessage(conn_));
            if (command == before.size())
                result = got;
            else
                PQclear(got);
        }
        PQclear(PQgetResult(conn_));  // the sync
        PQexitPipelineMode(conn_);
        return result;
    }
    void copy(const char* sql, const std::string& data) {
        PQclear(PQexec(conn_, sql));
        if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(conn_, nullptr) != 1)
            die("copy");
        while (PGresult* result = PQgetResult(conn_)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK) die(std::string("copy: ") + PQerrorMessage(conn_));
            PQclear(result);
        }
    }

private:
    PGconn* conn_;
};

// COPY ... (id, data) FROM STDIN in binary form.
class CopyData {
public:
    CopyData() {
        static const char signature[] = "PGCOPY\n\377\r\n";
        data_.assign(signature, sizeof signature);
        putBigEndian(data_, 0, 8);
    }
    void row(int64_t id, const void* record, size_t size) {
        putBigEndian(data_, 2, 2);
        putBigEndian(data_, 8, 4);
        putBigEndian(data_, static_cast<uint64_t>(id), 8);
        putBigEndian(data_, size, 4);
        data_.append(static_cast<const char*>(record), size);
    }
    std::string finished() {
        putBigEndian(data_, 0xffff, 2);
        return std::move(data_);
    }

private:
    std::string data_;
};

struct Figures {
    double ours, plain;
};

// Microseconds per call of each side, the median of seven turns; the sides take turns, each going
// first in every other turn, so that drift in the machine's pace falls on both alike.
Figures compare(int rounds, const std::function<void(int)>& ours, const std::function<void(int)>& plain,
                int turns = 7) {
    const auto perCall = [rounds](const std::function<void(int)>& call) {
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) call(i);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    };
    const bench::Comparison c = bench::compare(turns, [&] { return perCall(ours); }, [&] { return perCall(plain); });
    return {c.ours.median, c.plain.median};
}

void report(const char* what, Figures f) {
    std::printf("| %-48s | %10.1f | %10.1f | %5.2f |\n", what, f.ours, f.plain, f.ours / f.plain);
    std::fflush(stdout);
}

void header(const char* plain) {
    std::printf("| %-48s | %10s | %10s | %5s |\n", "microseconds each", "Vandara", plain, "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(7, '-').c_str());
}

// NEXTID's work in the fewest plain statements that do it durably: the counter's row read and
// locked (BEGIN and SELECT ... FOR UPDATE in one round trip), then rewritten and committed (UPDATE
// and COMMIT in another). Nodes that want the counter at once wait on the row's lock on the server.
int32_t plainNextId(Plain& plain) {
    PGresult* read = plain.sequence({"BEGIN"}, "read", {});
    ControlRecord record{};
    if (PQntuples(read) != 1) die("no control record");
    std::memcpy(&record, PQgetvalue(read, 0, 0), sizeof record);
    PQclear(read);
    record.ilNextItemID += 1;
    PQclear(plain.sequence({}, "write", {std::string(reinterpret_cast<const char*>(&record), sizeof record)}, "COMMIT"));
    return record.ilNextItemID;
}

void preparePlainNextId(Plain& plain) {
    plain.prepare("read", "SELECT data FROM control WHERE id = 1 FOR UPDATE", {});
    plain.prepare("write", "UPDATE control SET data = $1::bytea WHERE id = 1", {kBytea});
}

// Wall time per identifier with `nodes` processes taking identifiers at once (8,000 in all).
double nextIdAcrossNodes(int nodes, const std::function<void()>& node) {
    const int each = 8000 / nodes;
    std::vector<pid_t> children;
    int ready[2];
    if (pipe(ready) != 0) die("pipe");
    for (int n = 0; n < nodes; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[1]);
            char go;
            if (read(ready[0], &go, 1) != 1) _exit(1);  // all start together
            for (int i = 0; i < each; ++i) node();
            _exit(0);
        }
        children.push_back(pid);
    }
    close(ready[0]);
    const auto start = Clock::now();
    const std::string go(static_cast<size_t>(nodes), 'g');
    if (write(ready[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) die("start");
    close(ready[1]);
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a NEXTID node failed");
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / (nodes * each);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const char* server = std::getenv("VANDARA_TEST_DATABASE");
    if (!server || !*server)
        die("VANDARA_TEST_DATABASE names no server: run it through scripts/bench, which starts one");
    const std::string setting = server;
    const std::string schema = "vandara_bench_" + std::to_string(getpid());
    {
        Plain owner(setting);
        owner.execute(("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema).c_str());
    }
    // Every connection of this process and its children finds the tables in the schema.
    setenv("PGOPTIONS", ("-c search_path=" + schema).c_str(), 1);
    const auto dir = std::filesystem::temp_directory_path() / ("postgres-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (auto failure = installDatabase(setting)) die(*failure);
    setenv("VANDARA_DATABASE", setting.c_str(), 1);

    // The records of calendar_bench: items over a hundred years, a third without a time, and
    // their counts, copied straight into the tables; then the record files compute the keys.
    const int32_t first = rt::DATE(1, 1, kFirstYear), days = rt::DATE(1, 1, kFirstYear + kYears) - first;
    std::mt19937 random(1);
    std::map<int32_t, CalRecord> counts;
    CopyData items;
    for (int64_t i = 1; i <= count; ++i) {
        ItemRecord item{};
        clear(item);
        item.ilID = static_cast<int32_t>(i);
        item.s40UserName = "Caller " + std::to_string(random() % 500);
        item.ilEventDate = first + static_cast<int32_t>(random() % static_cast<unsigned>(days));
        item.ilEventTime = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 8640000 + 1);
        item.ilRemoveAfter = item.ilEventDate;
        item.s70Desc = "Item " + std::to_string(i);
        items.row(i, &item, sizeof item);
        CalRecord& date = counts[item.ilEventDate];
        date.ilDate = item.ilEventDate;
        (isEveningItem(item.ilEventTime) ? date.isEveningCount : date.isDayCount) += 1;
    }
    CopyData dates;
    int64_t n = 0;
    for (const auto& [date, record] : counts) dates.row(++n, &record, sizeof record);
    Plain plain(setting);
    const auto loadStart = Clock::now();
    plain.copy("COPY items (id, data) FROM STDIN (FORMAT binary)", items.finished());
    plain.copy("COPY cal (id, data) FROM STDIN (FORMAT binary)", dates.finished());
    const double copied = std::chrono::duration<double>(Clock::now() - loadStart).count();
    const auto buildStart = Clock::now();
    files::ITEMS.build();
    checkRecordFile("build ITEMS");
    const double built = std::chrono::duration<double>(Clock::now() - buildStart).count();
    files::CAL.build();
    checkRecordFile("build CAL");
    plain.execute("VACUUM ANALYZE");
    std::printf("%" PRId64 " items on %zu dates: copied in %.1f s, keys of ITEMS built in %.1f s\n\n", count,
                counts.size(), copied, built);

    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        checkRecordFile("open");
    }
    constexpr int kRounds = 2000;
    std::vector<std::pair<int, int>> months;
    std::vector<int32_t> pageDates;
    for (int i = 0; i < kRounds; ++i) {
        months.emplace_back(static_cast<int>(random() % 12) + 1, kFirstYear + static_cast<int>(random() % kYears));
        pageDates.push_back(first + static_cast<int32_t>(random() % static_cast<unsigned>(days)));
    }
    plain.prepare("page",
                  "SELECT id, data FROM items WHERE (datetimekey_1, datetimekey_2, id) >= ($1, $2, $3) ORDER BY "
                  "datetimekey_1, datetimekey_2, id LIMIT 10",
                  {kBigint, kBigint, kBigint});
    plain.prepare("count", "SELECT data FROM cal WHERE datekey_1 = $1 ORDER BY id LIMIT 1", {kBigint});
    plain.prepare("month", "SELECT data FROM cal WHERE datekey_1 BETWEEN $1 AND $2 ORDER BY datekey_1, id",
                  {kBigint, kBigint});
    ItemRecord item{};
    CalRecord found{};
    const auto plainPage = [&](int32_t date) {
        PGresult* rows = plain.run("page", {date, 0, INT64_MIN});
        for (int row = 0; row < PQntuples(rows); ++row) std::memcpy(&item, PQgetvalue(rows, row, 1), sizeof item);
        PQclear(rows);
    };
    // The month's counts as one range, as the month view reads them in one walk.
    const auto plainMonth = [&](int month, int year) {
        const int32_t firstOfMonth = rt::DATE(month, 1, year), length = rt::daysInMonth(month, year);
        PGresult* rows = plain.run("month", {firstOfMonth, firstOfMonth + length - 1});
        for (int row = 0; row < PQntuples(rows); ++row) std::memcpy(&found, PQgetvalue(rows, row, 0), sizeof found);
        PQclear(rows);
    };

    std::printf("records_bench's work:\n\n");
    header("libpq");
    report("ITM:DateTimeKey: position, read 10 forward",
           compare(
               kRounds,
               [&](int i) {
                   clear(ITM);
                   ITM.ilEventDate = pageDates[static_cast<size_t>(i)];
                   files::ITEMS.set(ITM_DateTimeKey);
                   for (int k = 0; k < 10; ++k) files::ITEMS.next();
               },
               [&](int i) { plainPage(pageDates[static_cast<size_t>(i)]); }));
    report("CAL:DateKey: get by key", compare(
                                          kRounds,
                                          [&](int i) {
                                              clear(CAL);
                                              CAL.ilDate = pageDates[static_cast<size_t>(i)];
                                              files::CAL.get(CAL_DateKey);
                                          },
                                          [&](int i) {
                                              PGresult* row = plain.run("count", {pageDates[static_cast<size_t>(i)]});
                                              if (PQntuples(row) == 1)
                                                  std::memcpy(&found, PQgetvalue(row, 0, 0), sizeof found);
                                              PQclear(row);
                                          }));
    preparePlainNextId(plain);
    report("NEXTID, 1 process (one durable commit)",
           compare(
               200, [](int) { NEXTID("I"); }, [&](int) { plainNextId(plain); }, 5));

    std::printf("\ncalendar_bench's work:\n\n");
    header("libpq");
    calendar::MonthScreen screen;
    screen.open();
    const auto drawMonth = [&](int i) {
        screen.drawMonth(months[static_cast<size_t>(i)].first, months[static_cast<size_t>(i)].second);
    };
    const auto loadPage = [&](int i) {
        calendar::DayPage page(pageDates[static_cast<size_t>(i)]);
        page.loadFirst();
    };
    const auto lookUpMonth = [&](int i) {
        plainMonth(months[static_cast<size_t>(i)].first, months[static_cast<size_t>(i)].second);
    };
    const auto lookUpPage = [&](int i) { plainPage(pageDates[static_cast<size_t>(i)]); };
    report("month view: draw a month", compare(kRounds / 4, drawMonth, lookUpMonth));
    report("day list: load the first page", compare(kRounds, loadPage, lookUpPage));
    report("a day opened from its month: both", compare(
                                                    kRounds / 4,
                                                    [&](int i) {
                                                        drawMonth(i);
                                                        loadPage(i);
                                                    },
                                                    [&](int i) {
                                                        lookUpMonth(i);
                                                        lookUpPage(i);
                                                    }));
    screen.close();
    for (const auto& entry : files::openingOrder()) entry.file.close();

    // Many nodes at once: on the database through the record files beside the plain statements,
    // the two sides taking turns; and, for 8 nodes, SQLite files on one machine.
    std::printf("\nNEXTID, nodes at once, wall time per identifier (microseconds):\n\n");
    std::printf("| %-10s | %-28s | %-28s | %-20s |\n", "nodes", "Vandara", "plain libpq", "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(12, '-').c_str(), std::string(30, '-').c_str(),
                std::string(30, '-').c_str(), std::string(22, '-').c_str());
    const auto ours = [](int nodes) {
        return nextIdAcrossNodes(nodes, [] {
            static bool opened = false;
            if (!opened) files::CONTROL.open(), opened = true;
            NEXTID("I");
        });
    };
    const auto plainNodes = [&](int nodes) {
        return nextIdAcrossNodes(nodes, [&] {
            static Plain* node = nullptr;
            if (!node) {
                node = new Plain(setting);
                preparePlainNextId(*node);
            }
            plainNextId(*node);
        });
    };
    for (const int nodes : {8, 32, 64}) {
        const bench::Comparison c = bench::compare(5, [&] { return ours(nodes); }, [&] { return plainNodes(nodes); });
        std::printf("| %-10d | %-28s | %-28s | %-20s |\n", nodes, bench::text(c.ours, "%.1f").c_str(),
                    bench::text(c.plain, "%.1f").c_str(), bench::text(c.ratio).c_str());
        std::fflush(stdout);
    }
    const auto sqliteDir = dir / "files";
    if (auto failure = installDataFiles(sqliteDir)) die(*failure);
    setenv("VANDARA_DATABASE", "", 1);
    std::filesystem::current_path(sqliteDir);
    std::vector<double> onFiles;
    for (int turn = 0; turn < 3; ++turn) onFiles.push_back(ours(8));
    std::filesystem::current_path(dir);
    setenv("VANDARA_DATABASE", setting.c_str(), 1);
    std::printf("\n| %-48s | %10.1f |\n", "8 nodes on SQLite files on one machine", median(onFiles));

    Plain owner(setting);
    owner.execute(("DROP SCHEMA " + schema + " CASCADE").c_str());
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return 0;
}
