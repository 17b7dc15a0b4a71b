// Recurring events: the occurrences written for daily and weekly schedules, each a whole item of
// its own, and the form that takes the event and keeps it between openings.
#include <set>

#include "support/calendar_counts.h"
#include "sysop/recurring_events.h"
#include "sysop/recurring_events_form.h"
#include "sysop_fixture.h"
#include "values/dates.h"
#include "values/times.h"

namespace vandara {
namespace {

using test::screenText;

class Events : public test::SysopTest {
protected:
    const int32_t april1 = rt::DATE(4, 1, 1993);

    // Runs ADDEVENTS answering the question with `answer`.
    static void schedule(char answer) {
        test::ScriptedSession script;
        script.then([] { EXPECT_EQ(screenText(13, 21, 40), " Do you want to schedule this item? Y/N ") << test::screenDump(); });
        script.press('x').press(answer);
        if (answer == 'y') script.then([] { EXPECT_EQ(screenText(13, 21, 40), std::string(12, ' ') + "Done! Press a key" + std::string(11, ' ')); }).press(' ');
        ADDEVENTS();
        EXPECT_TRUE(script.finished());
    }
    static void emptyFiles() {
        for (rt::RecordFile* file : {&files::ITEMS, &files::MEMO, &files::CAL}) file->empty();
    }
};

TEST_F(Events, DailyAndWeeklySchedules) {
    struct Case {
        const char* name;
        const char* frequency;
        int firstDay, lastDay;  // of April 1993
        std::vector<int> days;
    };
    const Case cases[] = {
        {"daily from the 1st to the 3rd", "Daily", 1, 3, {1, 2, 3}},
        {"weekly from the 1st to the 15th", "Weekly", 1, 15, {1, 8, 15}},
        {"weekly from the 1st to the 14th", "Weekly", 1, 14, {1, 8}},
        {"start and end on one day", "Daily", 9, 9, {9}},
        {"a start after the end", "Daily", 20, 10, {20}},
        {"a blank frequency is weekly", "", 1, 15, {1, 8, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyFiles();
        gs6Frequency = c.frequency;
        gilStartDate = april1 + c.firstDay - 1;
        gilEndDate = april1 + c.lastDay - 1;
        gilEventTime = rt::timeValue(19, 0);
        schedule('y');
        std::vector<int32_t> dates;
        for (const auto& item : storedItems()) {
            dates.push_back(item.eventDate);
            EXPECT_EQ(item.removeAfter, item.eventDate);
            EXPECT_EQ(item.announced, "Y");
        }
        std::vector<int32_t> expected;
        test::DateCounts counts;
        for (int day : c.days) {
            expected.push_back(april1 + day - 1);
            counts[april1 + day - 1] = {0, 1};
        }
        EXPECT_EQ(dates, expected);
        EXPECT_EQ(test::storedCounts(), counts);
        const int step = std::string_view(c.frequency) == "Daily" ? 1 : 7;
        EXPECT_EQ(gilStartDate, expected.back() + step) << "the next date the rhythm reaches";
    }
}

TEST_F(Events, EveryOccurrenceIsAWholeItemWithItsOwnIdentifierAndText) {
    gs40UserName = "JOHN SMITH:SPRINGFIELD";
    gs6Frequency = "Weekly";
    gilStartDate = april1;
    gilEndDate = april1 + 14;
    gilEventTime = rt::timeValue(9, 30);
    gs70Desc = "Swap meet";
    XX.s70Line[0] = "Bring your old modems.";
    XX.s70Line[79] = "Last line.";
    schedule('y');

    std::set<int32_t> ids;
    files::ITEMS.setToStart();
    for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next()) {
        ids.insert(ITM.ilID);
        EXPECT_EQ(ITM.s40UserName, "JOHN SMITH:SPRINGFIELD");
        EXPECT_EQ(ITM.ilDateAdded, today);
        EXPECT_EQ(ITM.ilEventTime, rt::timeValue(9, 30));
        EXPECT_EQ(ITM.s70Desc, "Swap meet");
        EXPECT_EQ(ITM.reserved60, 0);
    }
    EXPECT_EQ(ids, (std::set<int32_t>{1, 2, 3})) << "identifiers from the control record";
    EXPECT_EQ(textIds(), (std::vector<int32_t>{1, 2, 3}));
    for (int32_t id : ids) {
        GETMEMO(id, "V");
        EXPECT_EQ(MMO.Memo(), XX.Notes()) << id;
    }
}

TEST_F(Events, DecliningAddsNothing) {
    gs6Frequency = "Daily";
    gilStartDate = april1;
    gilEndDate = april1 + 2;
    schedule('n');
    EXPECT_TRUE(storedItems().empty());
    EXPECT_EQ(gilStartDate, april1);
}

// The count on the screen is one byte; the occurrences are not limited by it.
TEST_F(Events, MoreThan255OccurrencesAreAllWritten) {
    gs6Frequency = "Daily";
    gilStartDate = april1;
    gilEndDate = april1 + 259;
    schedule('y');
    std::set<int32_t> ids, dates;
    for (const auto& item : storedItems()) {
        ids.insert(item.id);
        dates.insert(item.eventDate);
    }
    EXPECT_EQ(ids.size(), 260u);
    EXPECT_EQ(dates.size(), 260u);
}

class EventForm : public Events {
protected:
    // Keys that fill the form: Daily, 18:30, 04/01/93 to 04/03/93, a summary and a text line.
    static void fill(test::ScriptedSession& script) {
        script.type("D").type("1830").press(rt::key::Enter);
        script.type("040193").press(rt::key::Enter).type("040393").press(rt::key::Enter);
        script.type("Board meeting").press(rt::key::Enter).type("Agenda to follow.");
    }
};

TEST_F(EventForm, TheFormShowsTodayOnFirstOpening) {
    test::ScriptedSession script;
    script.then([] {
        test::expectScreen({{2, 29, "Schedule Recurring Events"},
                            {4, 6, "Event Type   :"},
                            {4, 30, "Daily Weekly"},
                            {4, 46, "Time  :"},
                            {4, 53, "  :  "},
                            {4, 60, "(24 hour format)"},
                            {5, 6, "Starting Date:"},
                            {5, 20, "03/05/93"},
                            {5, 29, "(mm/dd/yy)"},
                            {5, 46, "Ending:"},
                            {5, 53, "03/05/93"},
                            {5, 62, "(mm/dd/yy)"},
                            {6, 6, "Summary"},
                            {6, 19, ":"},
                            {8, 4, "\xDA\xC4Text"},
                            {23, 76, "\xD9"},
                            {23, 23, "Press Ctrl-Enter to save description"},
                            {24, 25, " Press Enter to Schedule Events "},
                            {1, 1, "\xC9"}});
        EXPECT_EQ(test::screenAttr(24, 25), 0x78);
        EXPECT_EQ(test::screenAttr(2, 29), 0x79);
    });
    script.press(rt::key::Esc);
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(gilStartDate, today);
    EXPECT_EQ(gilEndDate, today);
}

TEST_F(EventForm, EnterOnTheConfirmationSchedulesAndTheNextOpeningShowsTheDateAfter) {
    test::ScriptedSession script;
    fill(script);
    script.press(rt::key::Tab).then([] { EXPECT_EQ(test::screenAttr(24, 25), 0x5A) << "the confirmation waits"; });
    script.press(rt::key::Enter).press('y').press(' ');
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{april1, {0, 1}}, {april1 + 1, {0, 1}}, {april1 + 2, {0, 1}}}));
    GETMEMO(storedItems().front().id, "V");
    EXPECT_EQ(MMO.s70Line[0], "Agenda to follow.");
    EXPECT_EQ(storedItems().front().desc, "Board meeting");

    script.then([] {
        test::expectScreen({{4, 53, "18:30"},
                            {5, 20, "04/04/93"},
                            {5, 53, "04/03/93"},
                            {6, 20, "Board meeting"},
                            {9, 6, "Agenda to follow."}});
    });
    script.press(rt::key::F(10));
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(storedItems().size(), 3u);
}

TEST_F(EventForm, CtrlEnterKeepsTheValuesWithoutScheduling) {
    test::ScriptedSession script;
    fill(script);
    script.press(rt::key::F(9));
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(storedItems().empty());
    EXPECT_EQ(gs6Frequency, "Daily");
    EXPECT_EQ(gilEventTime, rt::timeValue(18, 30));
    EXPECT_EQ(gilStartDate, april1);
    EXPECT_EQ(gilEndDate, april1 + 2);
    EXPECT_EQ(gs70Desc, "Board meeting");
    EXPECT_EQ(XX.s70Line[0], "Agenda to follow.");
}

TEST_F(EventForm, EscAndF10LeaveWithoutTakingAnything) {
    for (const int leave : {rt::key::Esc, rt::key::F(10)}) {
        test::ScriptedSession script;
        fill(script);
        script.press(leave);
        SCHED_EVENTS();
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(gs70Desc.blank());
        EXPECT_TRUE(XX.s70Line[0].blank());
        EXPECT_EQ(gilStartDate, today);
    }
    EXPECT_TRUE(storedItems().empty());
}

TEST_F(EventForm, OtherKeysOnTheConfirmationBeepAndScheduleNothing) {
    test::ScriptedSession script;
    fill(script);
    script.press(rt::key::Tab).press('x').press(rt::key::Up).press(rt::key::Tab);
    script.then([] { EXPECT_EQ(test::screenAttr(24, 25), 0x5A) << "still on the confirmation"; });
    script.press(rt::key::Esc);
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(storedItems().empty());
}

// Scheduling from a blank starting date would start at day 0 and fill the calendar with items
// that have no real date: the form says why it refuses.
TEST_F(EventForm, ABlankStartingDateIsRefusedWithItsReason) {
    test::ScriptedSession script;
    script.then([] { EXPECT_EQ(screenText(7, 21, 40), std::string(40, ' ')); });
    script.press(rt::key::Enter).press(rt::key::Enter).type("      ").press(rt::key::Enter);
    script.press(rt::key::Enter).press(rt::key::Enter).press(rt::key::Tab).press(rt::key::Enter);
    script.then([] {
        EXPECT_EQ(screenText(5, 20, 8), "  /  /  ");
        EXPECT_EQ(screenText(7, 21, 40), std::string(7, ' ') + "A Starting Date is required" + std::string(6, ' '));
    });
    script.press(rt::key::Esc);
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(storedItems().empty());
}

// An event type nobody chose is blank, which schedules weekly: the form shows Weekly chosen, and
// confirming the form untouched schedules every seventh day.
TEST_F(EventForm, AnEventTypeNeverChosenShowsAndSchedulesWeekly) {
    test::ScriptedSession script;
    script.then([] {
        EXPECT_EQ(test::screenAttr(4, 36), 0x5A) << "Weekly chosen";
        EXPECT_EQ(test::screenAttr(4, 30), 0x79) << "Daily not";
    });
    script.press(rt::key::Tab).press(rt::key::Tab).press(rt::key::Tab).type("031993").press(rt::key::Tab);
    script.press(rt::key::Tab).press(rt::key::Tab).press(rt::key::Tab).press(rt::key::Enter).press('y').press(' ');
    SCHED_EVENTS();
    EXPECT_TRUE(script.finished());
    std::vector<int32_t> dates;
    for (const auto& item : storedItems()) dates.push_back(item.eventDate);
    EXPECT_EQ(dates, (std::vector<int32_t>{today, today + 7, today + 14}));
}

}  // namespace
}  // namespace vandara
