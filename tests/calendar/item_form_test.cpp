// The item form: adding and changing items through the keyboard with the counts kept in step,
// leaving without a save, the Remove After date, and two stations changing one item.
#include "calendar/day_list.h"
#include "calendar/item_form.h"
#include "calendar/month_view.h"
#include "support/calendar_fixture.h"
#include "support/child_process.h"
#include "sysop/purge.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>

namespace vandara::test {
namespace {

namespace key = rt::key;

// The fixture's today, cell 16 of its month. (A function: the date arithmetic is not ready while
// constants of this file are made.)
int32_t jan10() { return rt::DATE(1, 10, 2022); }

// The form's fields and message on the screen (the form stands at row 1, column 2).
std::string dateShown() { return screenText(2, 16, 8); }
std::string timeShown() { return screenText(2, 51, 5); }
std::string descShown() { return rt::clip(screenText(3, 16, 60)); }
std::string textLineShown(int row) { return rt::clip(screenText(4 + row, 6, 70)); }
std::string message() { return screenText(21, 26, 30); }

// The counts of today's cell in the month view.
std::string todaysCounts() { return screenText(11, 12, 7); }

class ItemForm : public CalendarTest {
protected:
    // From the month view: Enter on today opens its day list, c the form on its first item.
    static void changeFirstItemOfToday(ScriptedSession& script) { script.press(key::Enter).type("c"); }
    static void leaveMonthView(ScriptedSession& script) { script.press(key::Esc).type("y"); }
};

TEST_F(ItemForm, ChangingTheTimeFrom17To19MovesACountFromDayToEvening) {
    const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night"});
    ScriptedSession script;
    script.then([] { EXPECT_EQ(todaysCounts(), " (1/0) "); });
    changeFirstItemOfToday(script);
    script.then([] {
        EXPECT_EQ(screenText(1, 31, 20), "Update Calendar Item");
        EXPECT_EQ(dateShown(), "01/10/22");
        EXPECT_EQ(timeShown(), "17:00");
        EXPECT_EQ(descShown(), "Club night");
        EXPECT_EQ(message(), "    Record will be Changed    ");
        EXPECT_EQ(storedCounts(), (DateCounts{{jan10(), {1, 0}}})) << "an item open for editing stays counted";
    });
    script.press(key::Tab).type("1900").press(key::F(9)).then([] {
        EXPECT_EQ(screenText(5, 7, 7), " 7:00PM") << "back on the day list";
    });
    script.press(key::Esc).then([] { EXPECT_EQ(todaysCounts(), " (0/1) "); });
    leaveMonthView(script);
    run(script, SHOWCAL);
    EXPECT_EQ(storedItem(item).ilEventTime, rt::timeValue(19, 0));
    EXPECT_EQ(storedCounts(), (DateCounts{{jan10(), {0, 1}}}));
    expectCountsMatchItems();
}

TEST_F(ItemForm, ChangingTheDateMovesTheCountToTheOtherDate) {
    const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(10, 0)});
    ScriptedSession script;
    changeFirstItemOfToday(script);
    script.type("011222").press(key::F(9));
    // The day list of the 10th is empty now: it offers a new item for the 10th at once.
    script.then([] {
        EXPECT_EQ(dateShown(), "01/10/22");
        EXPECT_EQ(message(), "     Record will be Added     ");
    });
    script.press(key::F(10)).then([] {
        EXPECT_EQ(todaysCounts(), "       ");
        EXPECT_EQ(screenText(11, 28, 7), " (1/0) ") << "the 12th";
    });
    leaveMonthView(script);
    run(script, SHOWCAL);
    EXPECT_EQ(storedItem(item).ilEventDate, rt::DATE(1, 12, 2022));
    EXPECT_EQ(storedItem(item).ilRemoveAfter, rt::DATE(1, 12, 2022)) << "no purge before the event";
    EXPECT_EQ(storedItems().size(), 1u) << "the abandoned addition wrote no item";
    expectCountsMatchItems();
}

TEST_F(ItemForm, LeavingAChangeWithoutSavingLeavesItemAndCountsAsTheyWere) {
    struct Case {
        const char* what;
        std::vector<int> leave;
    };
    const Case cases[] = {
        {"F10", {key::F(10)}},
        {"Esc, then (L)ose changes and exit", {key::Esc, 'l'}},
        {"Esc, (D)on't exit, then F10", {key::Esc, 'd', key::F(10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::ITEMS.empty();
        files::CAL.empty();
        const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "As it was"});
        add({.date = jan10(), .time = rt::timeValue(19, 0)});
        const ItemRecord before = storedItem(item);
        const DateCounts counts = storedCounts();
        ScriptedSession script;
        changeFirstItemOfToday(script);
        script.type("011222").press(key::Tab).type("2000").press(key::Tab).type("Edited");
        for (int k : c.leave) script.press(k);
        script.then([] { EXPECT_EQ(screenText(5, 7, 7), " 5:00PM") << "back on the day list, unchanged"; });
        script.press(key::Esc);
        leaveMonthView(script);
        run(script, SHOWCAL);
        const ItemRecord after = storedItem(item);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        EXPECT_EQ(storedCounts(), counts);
        expectCountsMatchItems();
    }
}

TEST_F(ItemForm, TheExitMenuSavesOrGoesBackToTheForm) {
    ScriptedSession script;
    script.press(key::Up).press(key::Up).type("Picnic").press(key::Esc).then([] {
        EXPECT_EQ(screenText(11, 25, 33), "Choose an option and press Enter:");
        EXPECT_EQ(screenText(13, 30, 23), "(S)ave changes and exit");
        EXPECT_EQ(screenText(14, 30, 23), "(L)ose changes and exit");
        EXPECT_EQ(screenText(15, 30, 12), "(D)on't exit");
        EXPECT_EQ(screenAttr(11, 25), 0x1F);
    });
    script.type("d").then([] { EXPECT_EQ(screenText(11, 25, 6), "      ") << "the menu is closed"; });
    script.press(key::Esc).type("s");
    gisAction = kActionAdd;
    gilSelDate = jan10();
    run(script, UPD_CAL);
    EXPECT_EQ(gisAction, kActionSaved);
    ASSERT_EQ(storedItems().size(), 1u);
    EXPECT_EQ(storedItems()[0].s70Desc, "Picnic");
    expectCountsMatchItems();
}

// The Remove After date is the first completed date, and never before the event date once saved.
TEST_F(ItemForm, RemoveAfterIsTheFirstCompletedDateOrTheEventDateOnSaving) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int32_t eventDate, removeAfter;
    };
    const int32_t other = rt::DATE(2, 3, 2022);
    const int32_t earlier = rt::DATE(1, 5, 2022);
    const Case cases[] = {
        {"saved at once", {key::F(9)}, jan10(), jan10()},
        {"saved before the date was ever completed", {key::Up, key::Up, 'T', 'e', 'a', key::F(9)}, jan10(), jan10()},
        {"date completed", {key::Enter, key::F(9)}, jan10(), jan10()},
        {"a later date after the first was completed",
         {key::Enter, key::Up, '0', '2', '0', '3', '2', '2', key::Enter, key::F(9)}, other, other},
        {"an earlier date after the first was completed",
         {key::Enter, key::Up, '0', '1', '0', '5', '2', '2', key::Enter, key::F(9)}, earlier, jan10()},
        {"a new date typed before completing it", {'0', '2', '0', '3', '2', '2', key::Tab, key::F(9)}, other, other},
        {"the text field completed", {key::Tab, key::Tab, key::Tab, key::Tab}, jan10(), jan10()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::ITEMS.empty();
        files::CAL.empty();
        ScriptedSession script;
        for (int k : c.keys) script.press(k);
        gisAction = kActionAdd;
        gilSelDate = jan10();
        run(script, UPD_CAL);
        EXPECT_EQ(gisAction, kActionSaved);
        const std::vector<ItemRecord> items = storedItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].ilEventDate, c.eventDate);
        EXPECT_EQ(items[0].ilRemoveAfter, c.removeAfter);
        EXPECT_EQ(items[0].s1Announced, "");
        expectCountsMatchItems();
    }
}

TEST_F(ItemForm, AnEighteenHundredItemIsAnEveningItem) {
    ScriptedSession script;
    script.press(key::Tab).type("1800").press(key::F(9));
    gisAction = kActionAdd;
    gilSelDate = jan10();
    run(script, UPD_CAL);
    EXPECT_EQ(storedCounts(), (DateCounts{{jan10(), {0, 1}}}));
}

TEST_F(ItemForm, AnItemWithoutADateIsNotSaved) {
    ScriptedSession script;
    script.type("      ").press(key::F(9)).then([this] {
        EXPECT_GE(beeps, 1);
        EXPECT_EQ(dateShown(), "  /  /  ");
        EXPECT_TRUE(storedItems().empty());
    });
    script.press(key::F(10));
    gisAction = kActionAdd;
    gilSelDate = jan10();
    run(script, UPD_CAL);
    EXPECT_EQ(gisAction, kActionAdd) << "not saved";
    EXPECT_TRUE(storedItems().empty());
    EXPECT_TRUE(storedCounts().empty());
}

TEST_F(ItemForm, TheTextIsSavedWithTheItem) {
    const rt::RecordPointer item = add({.date = jan10(), .text = {"First line", "Second line"}});
    ScriptedSession script;
    script.press(key::Tab).press(key::Tab).press(key::Tab).then([] {
        EXPECT_EQ(textLineShown(1), "First line");
        EXPECT_EQ(textLineShown(2), "Second line");
    });
    script.press(key::Down).press(key::Down).type("Third line").press(key::F(9));
    files::ITEMS.get(item);
    gisAction = kActionChange;
    run(script, UPD_CAL);
    GETMEMO(storedItem(item).ilID, "V");
    EXPECT_EQ(MMO.s70Line[0], "First line");
    EXPECT_EQ(MMO.s70Line[2], "Third line");
    expectCountsMatchItems();
}

// Another program keeps a data file locked for a while (a sysop's sqlite3 shell, a backup): the
// save waits, a box saying why, and saves once the file is free; Esc stops waiting with
// everything typed still on the form, the message line saying it was not saved.
TEST_F(ItemForm, AFileKeptLockedMakesTheSaveWaitAndTryAgain) {
    struct Case {
        const char* what;
        const char* file;
        bool change, giveUpFirst;
        const char* notSaved;  // the message line once Esc has stopped the wait
    };
    const Case cases[] = {
        {"a new item, its text file locked", "MEMO.DAT", false, false, nullptr},
        {"a change, the items file locked, Esc first", "ITEMS.DAT", true, true, " ITEMS.DAT IN USE - NOT SAVED "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::ITEMS.empty();
        files::CAL.empty();
        const rt::RecordPointer item = add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night"});
        sqlite3* other = nullptr;
        const auto lock = [&] {
            ASSERT_EQ(sqlite3_open_v2(c.file, &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        };
        const auto unlock = [&other] {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            other = nullptr;
        };
        const std::string retrying = std::string(c.file) + " IN USE - RETRYING";
        const auto boxShown = [&] { return screenDump().find(retrying) != std::string::npos; };
        ScriptedSession script(ScriptedSession::StorageWaits::Scripted);
        script.then(lock).press(key::Tab).type("1900").press(key::Tab).type("Supper party").press(key::F(9));
        script.until(boxShown).then([&] {
            EXPECT_NE(screenDump().find("Press Esc to stop waiting"), std::string::npos);
            EXPECT_EQ(gisAction, c.change ? kActionChange : kActionAdd) << "not saved yet";
        });
        if (c.giveUpFirst) {
            script.press(key::Esc).then([&] {
                EXPECT_FALSE(boxShown()) << "the box is gone";
                EXPECT_EQ(message(), c.notSaved);
                EXPECT_EQ(timeShown(), "19:00") << "what was typed stays";
                EXPECT_EQ(descShown(), "Supper party");
                unlock();
            });
            script.press(key::F(9));
        } else {
            script.then(unlock).idle();
        }
        if (c.change) files::ITEMS.get(item);
        gisAction = c.change ? kActionChange : kActionAdd;
        gilSelDate = jan10();
        run(script, UPD_CAL);
        if (other) unlock();
        EXPECT_EQ(gisAction, kActionSaved) << "saved";
        EXPECT_FALSE(boxShown());
        const std::vector<ItemRecord> items = storedItems();
        ASSERT_EQ(items.size(), c.change ? 1u : 2u);
        EXPECT_EQ(items.back().s70Desc, "Supper party");
        EXPECT_EQ(items.back().ilEventTime, rt::timeValue(19, 0));
        expectCountsMatchItems();
    }
}

// Another node on the same data files: a process of its own that opens them, prepares a screen
// and runs it. At the screen's first wait it tells this station it is there and waits for the
// go-ahead before its keys are typed; when the screen returns it reports its gisAction.
enum Signal : int64_t { kReady = 1, kGoOn = 2 };

class OtherStation {
public:
    OtherStation(std::function<void()> prepare, std::function<void()> screen, std::vector<int> keys)
        : child_([=](ChildProcess& self) {
              if (!openedAll()) return 10;
              prepare();
              ScriptedSession script;
              script.then([&self] {
                  self.sendToParent(kReady);
                  self.receiveFromParent();
              });
              for (int k : keys) script.press(k);
              rt::runProgram(screen);
              self.sendToParent(gisAction);
              return script.finished() ? 0 : 11;
          }) {}

    bool ready() { return child_.receiveFromChild() == kReady; }
    // Lets it type its keys; its gisAction once its screen has returned.
    std::optional<int64_t> goAndWait() {
        child_.sendToChild(kGoOn);
        return child_.receiveFromChild();
    }
    int wait() { return child_.wait(); }

private:
    ChildProcess child_;
};

// On each engine: SQLite files on one machine, or the tables of a database.
class TwoStations : public OnEachEngine<ItemForm> {
protected:
    // This station opens the form on the item once the other station is there, and lets the
    // other one go on at the form's first wait.
    void changeAfterOther(rt::RecordPointer item, OtherStation& other, int64_t otherAction, ScriptedSession& script) {
        ASSERT_TRUE(other.ready());
        openAll();
        files::ITEMS.get(item);
        gisAction = kActionChange;
        script.then([&other, otherAction] {
            EXPECT_EQ(other.goAndWait(), otherAction);
            EXPECT_EQ(other.wait(), 0);
        });
    }
};

TEST_P(TwoStations, BothOpenOneItemAndTheSecondSaveIsRefused) {
    const rt::RecordPointer item =
        add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night", .text = {"Bring snacks"}});
    closeAll();
    // The other station has the item open too; it moves it to 19:00 and saves first.
    const auto openItem = [item] {
        files::ITEMS.get(item);
        gisAction = kActionChange;
    };
    OtherStation other(openItem, UPD_CAL, {key::Tab, '1', '9', '0', '0', key::F(9)});
    ScriptedSession script;
    changeAfterOther(item, other, kActionSaved, script);
    script.press(key::Tab).press(key::Tab).type("Games night").press(key::Tab).type("Bring drinks");
    script.press(key::F(9)).then([this] {
        EXPECT_EQ(message(), "  CHANGED BY ANOTHER STATION  ");
        EXPECT_GE(beeps, 1);
        // The form shows the other station's version; the text keeps this station's edits.
        EXPECT_EQ(timeShown(), "19:00");
        EXPECT_EQ(descShown(), "Club night");
        EXPECT_EQ(textLineShown(1), "Bring drinks");
    });
    script.press(key::F(9));  // saved on the other station's version
    run(script, UPD_CAL);
    EXPECT_EQ(gisAction, kActionSaved);

    const ItemRecord stored = storedItem(item);
    EXPECT_EQ(stored.ilEventTime, rt::timeValue(19, 0));
    EXPECT_EQ(stored.s70Desc, "Club night");
    GETMEMO(stored.ilID, "V");
    EXPECT_EQ(MMO.s70Line[0], "Bring drinks");
    EXPECT_EQ(storedCounts(), (DateCounts{{jan10(), {0, 1}}}));
    expectCountsMatchItems();
}

// The other station takes the item away while this one has it open: removed from its day list, or
// purged (which verifies the counts afterwards). The save adds it back with its identifier and
// text, counted once.
TEST_P(TwoStations, AnItemTakenAwayByTheOtherWhileOpenIsAddedBackBySavingAndCountedOnce) {
    struct Case {
        const char* what;
        std::function<void()> screen;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"removed from the day list", SHOWDAY, {'r', 'y'}},
        {"purged", PURGE, {key::Enter, key::Enter, ' ', ' '}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openAll();
        for (rt::RecordFile* file : {&files::ITEMS, &files::MEMO, &files::CAL}) file->empty();
        const rt::RecordPointer item =
            add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night", .text = {"Bring snacks"}});
        const int32_t id = storedItem(item).ilID;
        closeAll();
        gisAction = kActionSaved;
        OtherStation other([] { gilSelDate = jan10(); }, c.screen, c.keys);
        ScriptedSession script;
        changeAfterOther(item, other, kActionSaved, script);
        script.press(key::Tab).type("2000").press(key::F(9));
        run(script, UPD_CAL);
        EXPECT_EQ(gisAction, kActionSaved);

        const std::vector<ItemRecord> items = storedItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].ilID, id);
        EXPECT_EQ(items[0].ilEventTime, rt::timeValue(20, 0));
        GETMEMO(id, "V");
        EXPECT_EQ(MMO.s70Line[0], "Bring snacks") << "the text comes back with the item";
        EXPECT_EQ(storedCounts(), (DateCounts{{jan10(), {0, 1}}}));
        expectCountsMatchItems();
        closeAll();
    }
    openAll();
}

// Remove After follows an event moved later, so a purge between the two dates keeps it.
TEST_F(ItemForm, AnEventMovedLaterIsNotPurgedBeforeItTakesPlace) {
    const rt::RecordPointer item = add({.date = jan10(), .desc = "Concert"});
    ScriptedSession script;
    script.type("020322").press(key::F(9));
    files::ITEMS.get(item);
    gisAction = kActionChange;
    run(script, UPD_CAL);
    EXPECT_EQ(storedItem(item).ilRemoveAfter, rt::DATE(2, 3, 2022));

    ScriptedSession purge;
    purge.type("012022").press(key::Enter).press(key::Enter).press(' ').press(' ');
    run(purge, PURGE);
    ASSERT_EQ(storedItems().size(), 1u) << "purged up to 01/20/22";
    EXPECT_EQ(storedItems()[0].s70Desc, "Concert");
    EXPECT_EQ(storedCounts(), (DateCounts{{rt::DATE(2, 3, 2022), {1, 0}}}));
}

// The form covers columns 2 to 79: column 80 of row 1 keeps what is beneath it whatever the form
// does (typing, the exit menu, a refused save, leaving).
TEST_F(ItemForm, RowOneColumnEightyKeepsItsColourWhileTheFormIsOpen) {
    platform::screen().setCell(0, 79, {'*', 0x4E});
    const auto beneath = [] {
        EXPECT_EQ(screenText(1, 80, 1), "*");
        EXPECT_EQ(screenAttr(1, 80), 0x4E);
    };
    ScriptedSession script;
    script.then(beneath).press(key::Tab).type("1900").press(key::Tab).type("Dinner").then(beneath);
    script.press(key::Tab).type("Some text").press(key::Enter).then(beneath);
    script.press(key::Up).press(key::Up).press(key::Up).press(key::Up).type("      ").press(key::F(9)).then(beneath);
    script.press(key::Esc).then(beneath).type("d").then(beneath).press(key::F(10));
    gisAction = kActionAdd;
    gilSelDate = jan10();
    run(script, UPD_CAL);
    beneath();
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoStations, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
