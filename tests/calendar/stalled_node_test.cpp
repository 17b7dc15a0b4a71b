// A node that stalls while it holds a record (a stopped process, a machine swapping) for longer
// than the hold time: another node breaks the hold and goes on, and when the stalled one wakes
// its late write lands nowhere. At each hold of the program: the identifier counter, the item
// form's save and the day list's removal. And a node that stalls inside a save's transaction, on
// each engine: the others read on, and a node that saves meanwhile waits with a box, never with a
// fatal error; on PostgreSQL the server ends the stalled transaction after the hold time, so the
// others go on and the stalled node is told it did not save.
#include <csignal>
#include <set>

#include "calendar/day_list.h"
#include "calendar/item_form.h"
#include "support/calendar_fixture.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

using namespace std::chrono_literals;
namespace key = rt::key;

int32_t jan10() { return rt::DATE(1, 10, 2022); }

// A node in a process of its own that stops itself right after it takes its first hold on
// `file`, and goes on when resumed. Its body's result comes back to this station.
class StallingNode {
public:
    StallingNode(rt::RecordFile& file, std::function<int64_t()> body)
        : child_([&file, body](ChildProcess& self) {
              if (!openedAll()) return 10;
              bool stalled = false;
              rt::setStepHook([&](const rt::RecordFile& at, std::string_view step) {
                  if (stalled || &at != &file || step != "held") return;
                  stalled = true;
                  std::raise(SIGSTOP);
              });
              self.sendToParent(body());
              return 0;
          }) {}

    bool stalled() { return child_.waitStopped(); }
    std::optional<int64_t> resume() {
        child_.kill(SIGCONT);
        return child_.receiveFromChild();
    }
    int wait() { return child_.wait(); }

private:
    ChildProcess child_;
};

class StalledNode : public CalendarTest {
protected:
    void SetUp() override {
        CalendarTest::SetUp();
        rt::setHoldTime(300ms);
    }
    void TearDown() override {
        rt::setHoldTime(60s);
        CalendarTest::TearDown();
    }

    // This station changes the item's description and saves; its gisAction afterwards.
    static int changeDescription(rt::RecordPointer item, const std::string& desc) {
        openAll();
        files::ITEMS.get(item);
        gisAction = kActionChange;
        ScriptedSession script;
        script.press(key::Tab).press(key::Tab).type(desc).press(key::F(9));
        run(script, UPD_CAL);
        return gisAction;
    }

    static std::string message() { return screenText(21, 26, 30); }
};

TEST_F(StalledNode, NoIdentifierIsHandedOutTwice) {
    closeAll();
    StallingNode stalled(files::CONTROL, [] { return NEXTID("I"); });
    ASSERT_TRUE(stalled.stalled());
    openAll();
    const int32_t mine = NEXTID("I");  // once the stalled node's hold is past its time
    const std::optional<int64_t> theirs = stalled.resume();
    EXPECT_EQ(stalled.wait(), 0);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(*theirs, 2) << "the stalled node read the counter again";
    files::CONTROL.get(1);
    EXPECT_EQ(CTL.ilNextItemID, 2);
}

// The stalled node was saving a change to 19:00; meanwhile this station saved its own. Neither is
// lost silently: this station's save stands, the stalled one is told CHANGED BY ANOTHER STATION
// and shown this station's version.
TEST_F(StalledNode, AStalledSaveOverwritesNoChangeSavedMeanwhileAndIsTold) {
    const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night"});
    closeAll();
    StallingNode stalled(files::ITEMS, [item] {
        files::ITEMS.get(item);
        gisAction = kActionChange;
        bool told = false;
        ScriptedSession script;
        script.press(key::Tab).type("1900").press(key::F(9)).then([&told] {
            told = message() == "  CHANGED BY ANOTHER STATION  " &&
                   rt::clip(screenText(3, 16, 60)) == "Games night" && screenText(2, 51, 5) == "17:00";
        });
        script.press(key::F(10));
        rt::runProgram(UPD_CAL);
        return told && script.finished() && gisAction == kActionChange ? 1 : 0;
    });
    ASSERT_TRUE(stalled.stalled());
    EXPECT_EQ(changeDescription(item, "Games night"), kActionSaved) << "saved";
    EXPECT_EQ(stalled.resume(), 1) << "told, and shown the version saved meanwhile";
    EXPECT_EQ(stalled.wait(), 0);

    const ItemRecord stored = storedItem(item);
    EXPECT_EQ(stored.s70Desc, "Games night");
    EXPECT_EQ(stored.ilEventTime, rt::timeValue(17, 0));
    expectCountsMatchItems();
}

// The stalled node was removing the item; meanwhile this station changed it. The changed item
// stays, and the stalled node says so.
TEST_F(StalledNode, AStalledRemovalTakesNoItemChangedMeanwhileAndSaysSo) {
    const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night"});
    add({.date = jan10(), .time = rt::timeValue(20, 0), .desc = "Late show"});
    closeAll();
    StallingNode stalled(files::ITEMS, [] {
        gilSelDate = jan10();
        bool told = false;
        ScriptedSession script;
        script.type("ry").then([&told] {
            told = screenText(12, 25, 26) == "CHANGED BY ANOTHER STATION" &&
                   screenText(13, 25, 27) == "Not removed. Press any key.";
        });
        script.press(' ').press(key::Esc);
        rt::runProgram(SHOWDAY);
        return told && script.finished() ? 1 : 0;
    });
    ASSERT_TRUE(stalled.stalled());
    EXPECT_EQ(changeDescription(item, "Games night"), kActionSaved);
    EXPECT_EQ(stalled.resume(), 1);
    EXPECT_EQ(stalled.wait(), 0);

    EXPECT_EQ(storedItems().size(), 2u);
    EXPECT_EQ(storedItem(item).s70Desc, "Games night");
    EXPECT_EQ(storedCounts(), (DateCounts{{jan10(), {1, 1}}}));
    expectCountsMatchItems();
}

// The same stall inside the transaction of a save, with a node reading and a node saving meanwhile.
class StalledSave : public OnEachEngine<CalendarTest> {
protected:
    void SetUp() override {
        OnEachEngine<CalendarTest>::SetUp();
        rt::setHoldTime(2s);  // how long the server lets the stalled transaction idle
    }
    void TearDown() override {
        rt::setHoldTime(60s);
        OnEachEngine<CalendarTest>::TearDown();
    }

    static std::string message() { return screenText(21, 26, 30); }
    static bool shown(const std::string& text) { return screenDump().find(text) != std::string::npos; }

    // A new item for 10 January through the item form: its description typed, then F9, then what
    // `more` adds to the script.
    static int addThroughTheForm(const std::string& desc, const std::function<void(ScriptedSession&)>& more = {}) {
        gisAction = kActionAdd;
        gilSelDate = jan10();
        ScriptedSession script;
        script.press(key::Tab).press(key::Tab).type(desc).press(key::F(9));
        if (more) more(script);
        rt::runProgram(UPD_CAL);
        return script.finished() && gisAction == kActionSaved ? 1 : 0;
    }
};

enum : int64_t { kBoxSeen = 2, kToldNotSaved = 3 };

TEST_P(StalledSave, OthersReadOnAndSaveWithoutAFatalErrorAndNothingIsLost) {
    add({.date = jan10(), .time = rt::timeValue(9, 0), .desc = "Breakfast"});
    closeAll();
    const bool database = GetParam() == Engine::Postgres;

    // The stalled node stops at the commit of its save, its transaction's locks held. On
    // PostgreSQL it is told afterwards that it did not save, and saves again with F9.
    ChildProcess stalled([database](ChildProcess& self) {
        if (!openedAll()) return 10;
        bool stopped = false;
        rt::setStepHook([&](const rt::RecordFile&, std::string_view step) {
            if (stopped || step != "commit") return;
            stopped = true;
            std::raise(SIGSTOP);
        });
        bool told = false;
        const int saved = addThroughTheForm("Stalled", [&](ScriptedSession& script) {
            if (!database) return;
            script.then([&] {
                told = message() == "     TIMED OUT - NOT SAVED    " && rt::clip(screenText(3, 16, 60)) == "Stalled";
            });
            script.press(key::F(9));
        });
        self.sendToParent(database && !told ? 0 : saved);
        return 0;
    });
    ASSERT_TRUE(stalled.waitStopped());

    ChildProcess reader([](ChildProcess& self) {
        if (!openedAll()) return 10;
        int64_t seen = static_cast<int64_t>(storedItems().size()) * 100;
        clear(CAL);
        CAL.ilDate = jan10();
        files::CAL.get(CAL_DateKey);
        if (rt::errorCode() == 0) seen += CAL.isDayCount;
        self.sendToParent(seen);
        return 0;
    });
    EXPECT_EQ(reader.receiveFromChild(), 101) << "the reader reads on: one item, counted";
    EXPECT_EQ(reader.wait(), 0);

    ChildProcess saver([](ChildProcess& self) {
        if (!openedAll()) return 10;
        ScriptedSession script(ScriptedSession::StorageWaits::Scripted);
        script.until([] { return shown("MEMO.DAT IN USE - RETRYING"); }).then([&self] { self.sendToParent(kBoxSeen); });
        script.until([] { return !shown("IN USE"); });
        script.press(key::Tab).press(key::Tab).type("Waited").press(key::F(9));
        gisAction = kActionAdd;
        gilSelDate = jan10();
        const int status = rt::runProgram(UPD_CAL);
        self.sendToParent(script.finished() && gisAction == kActionSaved && status == 0 ? 1 : 0);
        return status;
    });
    EXPECT_EQ(saver.receiveFromChild(), kBoxSeen) << "the saver waits with the box";
    if (database) {
        // The server ended the stalled transaction: the saver goes on while the other sleeps.
        EXPECT_EQ(saver.receiveFromChild(), 1) << "saved";
        stalled.kill(SIGCONT);
    } else {
        // A file's lock lasts as long as its holder: the stalled save goes through when it wakes.
        stalled.kill(SIGCONT);
        EXPECT_EQ(saver.receiveFromChild(), 1) << "saved";
    }
    EXPECT_EQ(stalled.receiveFromChild(), 1) << (database ? "told it did not save, then saved" : "saved");
    EXPECT_EQ(saver.wait(), 0) << "no fatal error";
    EXPECT_EQ(stalled.wait(), 0);

    openAll();
    std::multiset<std::string> descs;
    for (const ItemRecord& item : storedItems()) descs.insert(std::string(item.s70Desc.clippedView()));
    EXPECT_EQ(descs, (std::multiset<std::string>{"Breakfast", "Stalled", "Waited"})) << "each saved once";
    expectCountsMatchItems();
}

INSTANTIATE_TEST_SUITE_P(Engines, StalledSave, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
