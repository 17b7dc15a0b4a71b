// Record holds between stations: separate processes on one file, as BBS nodes are.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

#include "control/control.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "record_file_fixture.h"
#include "storage/record_store.h"
#include "storage/storage_wait.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

using namespace std::chrono_literals;
using rt::err::kRecordHeld;

enum Signal : int64_t { kHeld = 1, kGoOn = 2, kDone = 3, kWaiting = 4 };

// Answers this process's storage waits as a station without a session does, and calls `onWaiting`
// once, at the first wait for a record another station holds: from then on the station is known
// to be waiting, which no pause can tell.
class WaitWatcher : public rt::StorageWaiter {
public:
    explicit WaitWatcher(std::function<void()> onWaiting) : onWaiting_(std::move(onWaiting)) {
        rt::setStorageWaiter(this);
    }
    ~WaitWatcher() override { rt::setStorageWaiter(nullptr); }
    WaitWatcher(const WaitWatcher&) = delete;
    WaitWatcher& operator=(const WaitWatcher&) = delete;

    bool wait(const rt::StorageWait& wait, int fd, short events, int maxMs) override {
        if (wait.cause == rt::WaitCause::RecordHeld && onWaiting_) std::exchange(onWaiting_, nullptr)();
        return rt::waitWithoutSession(wait, fd, events, maxMs);
    }
    void over() override {}

private:
    std::function<void()> onWaiting_;
};

class RecordHoldTest : public RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        pointers = addAll({makeRecord("one", 1), makeRecord("two", 2)});
        file.close();  // a child must not share the parent's open file
        rt::setHoldTime(60s);
    }
    void TearDown() override { rt::setHoldTime(60s); }

    // A station in another process that runs `holding` on its own open file, reports kHeld, waits
    // for the parent's kGoOn, runs `then` and reports kDone.
    std::unique_ptr<ChildProcess> otherStation(std::function<void(rt::RecordFile&)> holding,
                                               std::function<void(rt::RecordFile&)> then = nullptr) {
        return std::make_unique<ChildProcess>([=, this](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile other(testLayout, path(), &record);
            other.open();
            holding(other);
            if (rt::errorCode() != 0) return 10;
            self.sendToParent(kHeld);
            if (self.receiveFromParent() != kGoOn) return 11;
            if (then) then(other);
            self.sendToParent(kDone);
            self.receiveFromParent();
            return 0;
        });
    }

    static void holdFirst(rt::RecordFile& other) {
        other.hold();
        other.get(rt::RecordPointer{1});
    }

    // Tries to take the hold of a record without waiting; the error code it leaves.
    static int tryHold(rt::RecordFile& on, int64_t record) {
        on.hold(0);
        on.get(rt::RecordPointer{record});
        const int code = rt::errorCode();
        on.release();
        return code;
    }
    int tryHoldFirst() { return tryHold(file, 1); }

    std::vector<rt::RecordPointer> pointers;
};

TEST_P(RecordHoldTest, AnotherStationsHoldRefusesHoldsAndWritesButNotReads) {
    auto station = otherStation(holdFirst, [](rt::RecordFile& other) { other.release(); });
    ASSERT_EQ(station->receiveFromChild(), kHeld);
    file.open();

    EXPECT_EQ(tryHoldFirst(), kRecordHeld);
    file.hold(0);
    file.get(pointers[0]);
    EXPECT_EQ(rt::errorText(), "RECORD IS ALREADY HELD");
    file.get(pointers[0]);
    EXPECT_EQ(rt::errorCode(), 0) << "a plain read is not blocked";
    EXPECT_EQ(nameOf(buffer), "one");

    buffer = makeRecord("changed", 1);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), kRecordHeld);
    file.remove();
    EXPECT_EQ(rt::errorCode(), kRecordHeld);
    file.empty();
    EXPECT_EQ(rt::errorCode(), kRecordHeld);
    file.get(pointers[1]);
    buffer = makeRecord("free", 2);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << "other records are free";

    station->sendToChild(kGoOn);
    ASSERT_EQ(station->receiveFromChild(), kDone);
    EXPECT_EQ(tryHoldFirst(), 0);
    file.get(pointers[0]);
    EXPECT_EQ(nameOf(buffer), "one") << "nothing was written while it was held";
    station->sendToChild(kGoOn);
    EXPECT_EQ(station->wait(), 0);
}

TEST_P(RecordHoldTest, RewriteCloseAndAnotherHoldGiveTheHoldUp) {
    struct Case {
        const char* what;
        std::function<void(rt::RecordFile&)> end;
    };
    const Case cases[] = {
        {"rewrite", [](rt::RecordFile& other) { other.rewrite(); }},
        {"close", [](rt::RecordFile& other) { other.close(); }},
        {"a hold on another record",
         [](rt::RecordFile& other) {
             other.hold();
             other.get(rt::RecordPointer{2});
         }},
    };
    file.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file.close();
        auto station = otherStation(holdFirst, c.end);
        ASSERT_EQ(station->receiveFromChild(), kHeld);
        file.open();
        EXPECT_EQ(tryHoldFirst(), kRecordHeld);
        station->sendToChild(kGoOn);
        ASSERT_EQ(station->receiveFromChild(), kDone);
        EXPECT_EQ(tryHoldFirst(), 0);
        station->sendToChild(kGoOn);
        EXPECT_EQ(station->wait(), 0);
    }
}

// A waiting hold is granted only after the holder has let go, and then the record is held: the
// holder lets go only once this station is seen waiting, and afterwards finds the record held.
TEST_P(RecordHoldTest, AWaitingHoldGetsTheRecordWhenItIsReleased) {
    ChildProcess holder([&](ChildProcess& self) {
        TestRecord record{};
        rt::RecordFile other(testLayout, path(), &record);
        other.open();
        holdFirst(other);
        if (rt::errorCode() != 0) return 10;
        self.sendToParent(kHeld);
        if (self.receiveFromParent() != kGoOn) return 11;
        record = makeRecord("holders", 1);
        other.rewrite();  // gives the hold up
        if (rt::errorCode() != 0) return 12;
        self.sendToParent(kDone);
        if (self.receiveFromParent() != kGoOn) return 13;
        self.sendToParent(tryHold(other, 1));
        self.receiveFromParent();
        return 0;
    });
    ASSERT_EQ(holder.receiveFromChild(), kHeld);
    file.open();
    bool waited = false;
    {
        WaitWatcher watcher([&] {
            waited = true;
            holder.sendToChild(kGoOn);
        });
        file.hold();
        file.get(pointers[0]);
    }
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    EXPECT_TRUE(waited) << "the read did not wait for the holder";
    if (!waited) holder.sendToChild(kGoOn);
    EXPECT_EQ(holder.receiveFromChild(), kDone);
    EXPECT_EQ(nameOf(buffer), "holders") << "read before the holder let go";
    holder.sendToChild(kGoOn);
    EXPECT_EQ(holder.receiveFromChild(), kRecordHeld) << "the record was read, but not held";
    buffer = makeRecord("waiter", 1);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    holder.sendToChild(kGoOn);
    EXPECT_EQ(holder.wait(), 0);
}

TEST_P(RecordHoldTest, ARequestToEndTheProgramEndsAWaitForAHold) {
    auto holder = otherStation(holdFirst);
    ASSERT_EQ(holder->receiveFromChild(), kHeld);
    ChildProcess waiter([&](ChildProcess& self) {
        platform::installSignalHandlers();
        TestRecord record{};
        rt::RecordFile other(testLayout, path(), &record);
        other.open();
        WaitWatcher watcher([&] { self.sendToParent(kWaiting); });
        bool got = false;
        rt::runProgram([&] {
            other.hold();
            other.get(rt::RecordPointer{1});
            got = true;
        });
        return got ? 1 : 0;
    });
    ASSERT_EQ(waiter.receiveFromChild(), kWaiting) << "the waiter never waited";
    waiter.kill(SIGTERM);
    EXPECT_EQ(waiter.wait(), 0) << "the program ended without the record, long before the hold time";
}

// A node that dies holding a record (power cut, kill -9) leaves its hold in the file; the next
// station to ask breaks it once the hold time has passed, and not before.
TEST_P(RecordHoldTest, AKilledHoldersHoldLastsNoLongerThanTheHoldTime) {
    rt::setHoldTime(1500ms);
    auto station = otherStation(holdFirst);
    ASSERT_EQ(station->receiveFromChild(), kHeld);
    const auto held = std::chrono::steady_clock::now();
    station->kill(SIGKILL);
    EXPECT_EQ(station->wait(), 128 + SIGKILL);

    file.open();
    EXPECT_EQ(tryHoldFirst(), kRecordHeld) << "the dead station's hold is still in force at first";
    file.hold();
    file.get(pointers[0]);
    const auto waited = std::chrono::steady_clock::now() - held;
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_GE(waited, 1400ms) << "not broken before its time";
    buffer = makeRecord("taken over", 1);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0);
}

// A hold is a lease. A station that stalls past the hold time loses it to the next station that
// asks, and its late rewrite or remove then writes nothing: it is told 43 instead.
TEST_P(RecordHoldTest, AHoldBrokenByAnotherStationLetsItsHolderWriteNothing) {
    struct Case {
        const char* what;
        const char* other;   // what the other station does once it has taken the hold over
        const char* stored;  // the record afterwards
    };
    const Case cases[] = {
        {"the other station still holds it", "keeps", "one"},
        {"the other station gave it up", "releases", "one"},
        {"the other station rewrote it", "rewrites", "theirs"},
    };
    rt::setHoldTime(1ms);  // every hold is past its time at once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file.open();
        buffer = makeRecord("one", 1);
        file.get(pointers[0]);
        file.rewrite();
        file.hold();
        file.get(pointers[0]);
        ASSERT_EQ(rt::errorCode(), 0);
        const std::string action = c.other;
        ChildProcess other([&](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile theirs(testLayout, path(), &record);
            theirs.open();
            theirs.hold();
            theirs.get(rt::RecordPointer{1});
            if (rt::errorCode() != 0) return 10;
            if (action == "releases") theirs.release();
            if (action == "rewrites") {
                record = makeRecord("theirs", 1);
                theirs.rewrite();
            }
            self.sendToParent(rt::errorCode());
            self.receiveFromParent();
            return 0;
        });
        ASSERT_EQ(other.receiveFromChild(), 0);
        buffer = makeRecord("mine", 1);
        file.rewrite();
        EXPECT_EQ(rt::errorCode(), kRecordHeld);
        file.remove();
        EXPECT_EQ(rt::errorCode(), kRecordHeld);
        file.get(pointers[0]);
        EXPECT_EQ(rt::errorCode(), 0) << "not removed";
        EXPECT_EQ(nameOf(buffer), c.stored);
        other.sendToChild(kGoOn);
        EXPECT_EQ(other.wait(), 0);
        file.close();
    }
}

// Past its time a hold that nobody took over is still its holder's.
TEST_P(RecordHoldTest, AHoldPastItsTimeThatNobodyTookStillLetsItsHolderWrite) {
    rt::setHoldTime(1ms);
    file.open();
    file.hold();
    file.get(pointers[0]);
    buffer = makeRecord("mine", 1);
    file.rewrite();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    file.get(pointers[0]);
    EXPECT_EQ(nameOf(buffer), "mine");
}

// The clock the door reads (a clock setting, or the system clock set by hand or by NTP) may
// step by a day either way while a hold is in force or while a dead one is waited for: a live
// hold is still refused, and a dead one is broken once it has lasted the hold time, neither
// sooner nor later.
TEST_P(RecordHoldTest, AClockThatStepsNeitherBreaksALiveHoldNorKeepsADeadOne) {
    constexpr int64_t kDay = int64_t{24} * 3600 * 100;  // in the clock's hundredths
    struct Case {
        const char* what;
        int holderDays;         // the holder's clock, stepped before it takes the hold
        int askerDays;          // this station's clock, stepped before it asks
        bool holderDies;        // else it stays alive, holding
        int stepWhileWaiting;   // days this station's clock steps while it waits for a dead hold
    };
    const Case cases[] = {
        {"a live hold taken by a clock a day behind", -1, 0, false, 0},
        {"a live hold asked for by a clock a day ahead", 0, 1, false, 0},
        {"a dead hold taken by a clock a day ahead", 1, 0, true, 0},
        {"a dead hold asked for by a clock a day behind", 0, -1, true, 0},
        {"a dead hold waited for by a clock that steps a day back", 0, 0, true, -1},
        {"a dead hold waited for by a clock that steps a day ahead", 0, 0, true, 1},
    };
    constexpr auto kShortHold = 1500ms;
    using Steady = std::chrono::steady_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A live holder's hold lasts long enough that no slow machine sees it end on its own.
        const auto holdTime = c.holderDies ? std::chrono::milliseconds(kShortHold) : std::chrono::milliseconds(60s);
        rt::setHoldTime(holdTime);
        file.close();
        auto holder = std::make_unique<ChildProcess>([&](ChildProcess& self) {
            TestRecord record{};
            rt::RecordFile other(testLayout, path(), &record);
            other.open();
            platform::clock().advance(c.holderDays * kDay);
            holdFirst(other);
            if (rt::errorCode() != 0) return 10;
            // The hold is taken by now, so its age counts from no later than this (the monotonic
            // clock is the machine's, the same in both processes).
            self.sendToParent(Steady::now().time_since_epoch().count());
            if (self.receiveFromParent() != kGoOn) return 11;
            other.release();
            self.sendToParent(kDone);
            self.receiveFromParent();
            return 0;
        });
        const std::optional<int64_t> sent = holder->receiveFromChild();
        ASSERT_TRUE(sent);
        const Steady::time_point taken{Steady::duration(*sent)};
        if (c.holderDies) {
            holder->kill(SIGKILL);
            EXPECT_EQ(holder->wait(), 128 + SIGKILL);
        }
        file.open();
        platform::clock().advance(c.askerDays * kDay);
        if (!c.holderDies) {
            EXPECT_EQ(tryHoldFirst(), kRecordHeld) << "the live hold is still in force";
            buffer = makeRecord("mine", 1);
            file.get(pointers[0]);
            file.rewrite();
            EXPECT_EQ(rt::errorCode(), kRecordHeld) << "and keeps others' writes out";
            holder->sendToChild(kGoOn);
            ASSERT_EQ(holder->receiveFromChild(), kDone);
            EXPECT_EQ(tryHoldFirst(), 0) << "given up, it is free";
            holder->sendToChild(kGoOn);
            EXPECT_EQ(holder->wait(), 0);
        } else {
            {
                WaitWatcher step([&] { platform::clock().advance(c.stepWhileWaiting * kDay); });
                file.hold(15);
                file.get(pointers[0]);
            }
            const auto waited = Steady::now() - taken;
            EXPECT_EQ(rt::errorCode(), 0) << "broken after the hold time, not a day later";
            // Less a little: the hold's time was read just before the moment sent.
            EXPECT_GE(waited, holdTime - 100ms) << "not broken before its time";
            file.release();
        }
        platform::clock().reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordHoldTest, everyEngine(), engineName);

// A hold left in a file before the machine restarted belongs to a station that is gone, however
// young its time looks; so does one that a door of an earlier version left, timed by another clock.
TEST(RecordHoldsOnOneMachine, AHoldFromBeforeARebootOrOfAnotherClockIsNoLongerInForce) {
    struct Case {
        const char* what;
        std::string boot;  // the boot the file's holds are of; empty: the file names none
        int64_t taken;
    };
    const int64_t now = platform::bootMilliseconds();
    const Case cases[] = {
        {"taken a moment ago by the clock of an earlier boot", "an-earlier-boot", now},
        {"timed by the system clock, the file naming no boot", "", int64_t{1'750'000'000'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const std::string path = dir.file("TEST.DAT");
        rt::createRecordFile(testLayout, path, "");
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        TestRecord buffer = makeRecord("one", 1);
        rt::RecordFile file(testLayout, path, &buffer, rt::makeEngine(testLayout, ""));
        file.open();
        file.add();
        file.close();
        std::string sql = "INSERT INTO holds(record, station, taken) VALUES (1, 'gone:1', " + std::to_string(c.taken) + ");";
        if (!c.boot.empty()) sql += " INSERT OR REPLACE INTO meta(name, value) VALUES ('holds_boot', '" + c.boot + "');";
        ASSERT_EQ(std::system(("sqlite3 '" + path + "' \"" + sql + "\" >/dev/null 2>&1").c_str()), 0);

        file.open();
        file.hold(0);
        file.get(rt::RecordPointer{1});
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        file.close();
    }
}

// Nodes on two machines sharing one database, played by stations with host names of their own
// and clocks hours apart (as VANDARA_STATION_HOST and VANDARA_CLOCK set them for the door). Only
// the server's clock tells a hold's age: whichever machine's clock runs ahead, a hold lasts the
// hold time, no less (a live holder keeps it) and no more (a dead one's is broken).
class HoldsAcrossMachines : public RecordHoldTest {
protected:
    Engine engine() const override { return Engine::Postgres; }

    // In a child: this station is a node of another machine, whose clock is hours off.
    static void becomeMachine(const char* host, int hoursAhead) {
        setenv("VANDARA_STATION_HOST", host, 1);
        const time_t then = time(nullptr) + hoursAhead * 3600;
        std::tm local{};
        localtime_r(&then, &local);
        char instant[32];
        std::strftime(instant, sizeof instant, "%Y-%m-%d %H:%M:%S", &local);
        setenv("VANDARA_CLOCK", instant, 1);
        platform::clock().configure(platform::setting("VANDARA_CLOCK"));
    }
};

TEST_F(HoldsAcrossMachines, AHoldLastsTheHoldTimeWhicheverClockRunsAhead) {
    struct Case {
        const char* what;
        int holderHours, askerHours;
        bool holderKilled;
    };
    const Case cases[] = {
        {"a live holder whose clock is behind", -3, 3, false},
        {"a dead holder whose clock is ahead", 3, -3, true},
    };
    constexpr auto kHold = 2s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::setHoldTime(kHold);
        auto holder = otherStation([&](rt::RecordFile& other) {
            becomeMachine("alpha", c.holderHours);
            rt::setHoldTime(kHold);
            holdFirst(other);
        });
        ASSERT_EQ(holder->receiveFromChild(), kHeld);
        const auto held = std::chrono::steady_clock::now();
        EXPECT_TRUE(schema->sql("SELECT station FROM vandara_holds").starts_with("alpha:"));
        if (c.holderKilled) {
            holder->kill(SIGKILL);
            EXPECT_EQ(holder->wait(), 128 + SIGKILL);
        }
        ChildProcess asker([&](ChildProcess& self) {
            becomeMachine("beta", c.askerHours);
            rt::setHoldTime(kHold);
            TestRecord record{};
            rt::RecordFile mine(testLayout, path(), &record);
            mine.open();
            mine.hold(0);
            mine.get(rt::RecordPointer{1});
            self.sendToParent(rt::errorCode());  // at once: the hold is in force
            mine.hold(30);
            mine.get(rt::RecordPointer{1});
            self.sendToParent(rt::errorCode());  // once it has lasted the hold time
            self.receiveFromParent();
            return 0;
        });
        EXPECT_EQ(asker.receiveFromChild(), kRecordHeld);
        EXPECT_EQ(asker.receiveFromChild(), 0);
        const auto waited = std::chrono::steady_clock::now() - held;
        EXPECT_GE(waited, kHold - 200ms) << "not broken before its time";
        EXPECT_TRUE(schema->sql("SELECT station FROM vandara_holds").starts_with("beta:"));
        asker.sendToChild(kGoOn);
        EXPECT_EQ(asker.wait(), 0);
        if (!c.holderKilled) {
            holder->sendToChild(kGoOn);
            holder->receiveFromChild();
            holder->sendToChild(kGoOn);
            EXPECT_EQ(holder->wait(), 0);
        }
    }
}

}  // namespace
}  // namespace vandara::test
