// The day list: a date's items in order of time, ten at a time, moved by line and by page; view,
// add, change and remove; and who may change or remove an item.
#include "calendar/day_list.h"
#include "calendar/month_view.h"
#include "support/calendar_fixture.h"

namespace vandara::test {
namespace {

namespace key = rt::key;

int32_t jan10() { return rt::DATE(1, 10, 2022); }  // the fixture's today

// Rows 1 to 10 of the list (the box stands at row 4, column 4).
std::string timeAt(int row) { return screenText(4 + row, 7, 7); }
std::string descAt(int row) { return rt::clip(screenText(4 + row, 15, 60)); }
std::vector<std::string> descs() {
    std::vector<std::string> shown;
    for (int row = 1; row <= 10; ++row)
        if (!descAt(row).empty()) shown.push_back(descAt(row));
    return shown;
}
std::vector<std::string> items(int first, int last) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back("Item " + std::to_string(i));
    return names;
}
std::vector<int> highlightedRows() {
    std::vector<int> rows;
    for (int row = 1; row <= 10; ++row)
        if (screenAttr(4 + row, 7) == 0x6D && screenAttr(4 + row, 13) == 0x6D) rows.push_back(row);
    return rows;
}

bool notYoursShown() { return screenText(12, 25, 32) == "You can only remove/change items"; }
bool removalAsked() { return screenText(13, 18, 46) == "Are you sure you want to remove this item? y/n"; }
bool itemFormShown() { return screenText(1, 31, 20) == "Update Calendar Item"; }

class DayList : public CalendarTest {
protected:
    // Items "Item 1" to "Item n" on the 10th, one a minute from 08:00.
    void addItems(int n) {
        for (int i = 1; i <= n; ++i)
            add({.date = jan10(), .time = rt::timeValue(8 + i / 60, i % 60), .desc = "Item " + std::to_string(i)});
    }
    void showDay(ScriptedSession& script) {
        gilSelDate = jan10();
        run(script, SHOWDAY);
    }
};

TEST_F(DayList, TheBoxAndItsRows) {
    add({.date = jan10(), .time = rt::timeValue(19, 0), .desc = "Late"});
    add({.date = jan10(), .time = 0, .desc = "No time"});
    add({.date = jan10(), .time = rt::timeValue(9, 5), .desc = "Early"});
    add({.date = jan10(), .time = rt::timeValue(9, 5), .desc = "Early too"});
    add({.date = jan10(), .time = rt::timeValue(0, 15), .desc = std::string(60, 'x') + "beyond sixty"});
    add({.date = rt::DATE(1, 11, 2022), .desc = "Another day"});
    ScriptedSession script;
    script.then([] {
        EXPECT_EQ(screenText(4, 21, 18), "Calendar Items For");
        EXPECT_EQ(screenText(4, 40, 21), rt::pad("January 10, 2022", 21));
        EXPECT_EQ(screenText(15, 9, 4), "(U)p");
        EXPECT_EQ(screenText(15, 16, 6), "(D)own");
        EXPECT_EQ(screenText(15, 25, 6), "(V)iew");
        EXPECT_EQ(screenText(15, 34, 8), "(C)hange");
        EXPECT_EQ(screenText(15, 45, 5), "(A)dd");
        EXPECT_EQ(screenText(15, 53, 8), "(R)emove");
        EXPECT_EQ(screenText(15, 64, 10), "[Esc]-Exit");
        EXPECT_EQ(screenAttr(8, 20), 0x2B);
        // An item without a time first, then by time; two at one time both listed.
        EXPECT_EQ(timeAt(1), "       ");
        EXPECT_EQ(descAt(1), "No time");
        EXPECT_EQ(timeAt(2), "12:15AM");
        EXPECT_EQ(descAt(2), std::string(60, 'x'));
        EXPECT_EQ(timeAt(3), " 9:05AM");
        EXPECT_EQ(descAt(3), "Early");
        EXPECT_EQ(timeAt(4), " 9:05AM");
        EXPECT_EQ(descAt(4), "Early too");
        EXPECT_EQ(timeAt(5), " 7:00PM");
        EXPECT_EQ(descAt(5), "Late");
        EXPECT_EQ(descAt(6), "");
        EXPECT_EQ(highlightedRows(), std::vector<int>{1});
    });
    script.press(key::Esc);
    showDay(script);
}

TEST_F(DayList, DownOnTheTenthRowScrollsByOneLineWhenAnItemFollows) {
    struct Case {
        int items;
        std::vector<std::string> afterDown, afterUp;
    };
    const Case cases[] = {{10, items(1, 10), items(1, 10)}, {11, items(2, 11), items(1, 10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        files::ITEMS.empty();
        addItems(c.items);
        ScriptedSession script;
        script.then([] { EXPECT_EQ(descs(), items(1, 10)); });
        for (int i = 0; i < 9; ++i) script.press(key::Down);
        script.then([] {
            EXPECT_EQ(highlightedRows(), std::vector<int>{10});
            EXPECT_EQ(descs(), items(1, 10));
        });
        script.press(key::Down).then([&c] {
            EXPECT_EQ(descs(), c.afterDown);
            EXPECT_EQ(highlightedRows(), std::vector<int>{10});
        });
        script.press(key::Down).then([&c] { EXPECT_EQ(descs(), c.afterDown) << "no item further on"; });
        for (int i = 0; i < 10; ++i) script.press(key::Up);
        script.then([&c] {
            EXPECT_EQ(descs(), c.afterUp);
            EXPECT_EQ(highlightedRows(), std::vector<int>{1});
        });
        script.type("d").then([] { EXPECT_EQ(highlightedRows(), std::vector<int>{2}) << "d is Down"; });
        script.type("U").then([] { EXPECT_EQ(highlightedRows(), std::vector<int>{1}) << "U is Up"; });
        script.press(key::Esc);
        showDay(script);
    }
}

TEST_F(DayList, PagesForwardAndBack) {
    addItems(25);
    ScriptedSession script;
    struct Step {
        int key;
        std::vector<std::string> shown;
        int highlighted;
    };
    for (const Step& s : {Step{key::PgDn, items(11, 20), 1}, {key::PgDn, items(16, 25), 1},
                          {key::PgDn, items(16, 25), 1}, {key::PgUp, items(6, 15), 1},
                          {key::CtrlPgUp, items(1, 10), 1}, {key::PgUp, items(1, 10), 1},
                          {key::CtrlPgDn, items(16, 25), 10}}) {
        script.press(s.key).then([s] {
            EXPECT_EQ(descs(), s.shown) << s.key;
            EXPECT_EQ(highlightedRows(), std::vector<int>{s.highlighted}) << s.key;
        });
    }
    script.press(key::Esc);
    showDay(script);
}

TEST_F(DayList, EnterAndVShowTheHighlightedItem) {
    addItems(3);
    ScriptedSession script;
    script.press(key::Down).press(key::Enter).then([] {
        EXPECT_EQ(screenText(4, 6, 6), "ITEM 2") << "the viewer's description line";
    });
    script.press(key::Esc).then([] { EXPECT_EQ(descs(), items(1, 3)); });
    script.press(key::Down).type("V").then([] { EXPECT_EQ(screenText(4, 6, 6), "ITEM 3"); });
    script.press(key::Esc).press(key::Esc);
    showDay(script);
}

TEST_F(DayList, AddingAndChangingLoadTheListFromTheItem) {
    addItems(3);  // 08:01, 08:02, 08:03
    ScriptedSession script;
    script.type("a").then([] {
        EXPECT_TRUE(itemFormShown());
        EXPECT_EQ(screenText(2, 16, 8), "01/10/22");
    });
    script.press(key::Tab).type("0801").press(key::Tab).type("Between").press(key::F(9)).then([] {
        // The new item is the second at 08:01, so the page starts there.
        EXPECT_EQ(descs(), (std::vector<std::string>{"Between", "Item 2", "Item 3"}));
        EXPECT_EQ(highlightedRows(), std::vector<int>{1});
    });
    script.press(key::Down).type("C").press(key::Up).press(key::Up).type("Changed").press(key::F(9)).then([] {
        EXPECT_EQ(descs(), (std::vector<std::string>{"Changed", "Item 3"}));
        EXPECT_EQ(highlightedRows(), std::vector<int>{1});
    });
    script.press(key::CtrlPgUp).type("a").press(key::F(10)).then([] {
        EXPECT_EQ(descs(), (std::vector<std::string>{"Item 1", "Between", "Changed", "Item 3"}))
            << "an addition given up changes nothing";
    });
    script.press(key::Esc);
    showDay(script);
    expectCountsMatchItems();
}

TEST_F(DayList, AnEmptyDateOffersANewItemAtOnce) {
    ScriptedSession script;
    script.then([] { EXPECT_TRUE(itemFormShown()); });
    script.press(key::F(10));  // given up: the list is still empty and closes
    showDay(script);
    EXPECT_TRUE(storedItems().empty());

    ScriptedSession again;
    again.press(key::Tab).press(key::Tab).type("First").press(key::F(9)).then([] {
        EXPECT_EQ(descs(), std::vector<std::string>{"First"});
    });
    again.press(key::Esc);
    showDay(again);
    expectCountsMatchItems();
}

TEST_F(DayList, OnlyTheUserWhoAddedAnItemMayChangeOrRemoveIt) {
    struct Case {
        uint8_t local;
        const char* user;
        const char* owner;
        bool allowed;
    };
    for (Case c : {Case{0, "JOHN SMITH:SPRINGFIELD", "Vandara_Sysop", false},
                   {0, "john smith:springfield", "JOHN SMITH:SPRINGFIELD", false},
                   {0, "JOHN SMITH:SPRINGFIELD", "JOHN SMITH:SPRINGFIELD", true},
                   {1, "Vandara_Sysop", "JOHN SMITH:SPRINGFIELD", true}}) {
        SCOPED_TRACE(std::string(c.user) + " on an item of " + c.owner);
        files::ITEMS.empty();
        files::CAL.empty();
        const rt::RecordPointer item = add({.date = jan10(), .desc = "Owned", .owner = c.owner});
        gibLocal = c.local;
        gs40UserName = c.user;
        ScriptedSession script;
        script.type("c").then([&c] {
            EXPECT_EQ(notYoursShown(), !c.allowed);
            EXPECT_EQ(itemFormShown(), c.allowed);
            if (!c.allowed) {
                EXPECT_EQ(screenText(13, 25, 30), "you have added. Press any key.");
            }
        });
        script.press(c.allowed ? key::F(10) : 'x').then([] { EXPECT_FALSE(notYoursShown() || itemFormShown()); });
        script.type("r").then([&c] {
            EXPECT_EQ(notYoursShown(), !c.allowed);
            EXPECT_EQ(removalAsked(), c.allowed);
        });
        script.type(c.allowed ? "n" : " ").then([] { EXPECT_EQ(descs(), std::vector<std::string>{"Owned"}); });
        script.press(key::Esc);
        showDay(script);
        EXPECT_EQ(storedItem(item).s70Desc, "Owned");
        expectCountsMatchItems();
    }
}

TEST_F(DayList, RemovingTheOnlyItemOfADateReturnsToAMonthWithoutItsCounts) {
    add({.date = jan10(), .time = rt::timeValue(20, 0), .text = {"Some text"}});
    add({.date = rt::DATE(1, 11, 2022), .desc = "Stays"});
    ScriptedSession script;
    script.then([] { EXPECT_EQ(screenText(11, 12, 7), " (0/1) "); });
    script.press(key::Enter).type("r").then([] {
        EXPECT_TRUE(removalAsked());
        EXPECT_EQ(screenAttr(13, 18), 0x4E);
    });
    script.type("y").then([] {
        EXPECT_EQ(screenText(2, 44, 12), "JANUARY 2022") << "back on the month";
        EXPECT_EQ(screenText(11, 12, 7), "       ");
        EXPECT_EQ(screenText(11, 20, 7), " (1/0) ") << "the 11th";
    });
    script.press(key::Esc).type("y");
    run(script, SHOWCAL);
    const std::vector<ItemRecord> left = storedItems();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].s70Desc, "Stays");
    files::MEMO.setToStart();
    files::MEMO.next();
    EXPECT_EQ(rt::errorCode(), rt::err::kRecordNotAvailable) << "the text went with the item";
    expectCountsMatchItems();
}

}  // namespace
}  // namespace vandara::test
