// The sysop menu, verifying the calendar and purging old items, over real data files and scripted
// keys.
#include <algorithm>

#include "support/calendar_counts.h"
#include "support/child_process.h"
#include "sysop/purge.h"
#include "sysop/sysop_menu.h"
#include "sysop/verify_calendar.h"
#include "sysop_fixture.h"
#include "values/dates.h"
#include "values/times.h"

namespace vandara {
namespace {

using test::screenText;

// Runs the sysop menu, the calendar verify and the purge from start to end. A test fills the data
// files, queues keys and screen checks in a ScriptedSession, calls the procedure and then reads
// the files back. The script has to be queued first, because the procedure does not return until
// it has had its keys; finished() afterwards shows that the queue was used up. Dates hang on the
// fixture's `today`, which the purge form shows as 03/05/93. In a count pair the first number is
// for items before 18:00 or without a time, the second for items from 18:00 on.
class Maintenance : public test::SysopTest {
protected:
    // At 19:30 an item falls in the second number of its date's count pair.
    const int32_t kEvening = rt::timeValue(19, 30);

    static std::vector<int32_t> ids(const std::vector<test::StoredItem>& items) {
        std::vector<int32_t> out;
        for (const auto& item : items) out.push_back(item.id);
        return out;
    }
    // The purge form's two message lines.
    static std::string deletedLine() { return screenText(16, 22, 40); }
    static std::string doneLine() { return screenText(17, 22, 40); }
    // An odd surplus puts the extra blank in front: 17 characters get (40 - 17 + 1) / 2 = 12
    // blanks before and 11 after. The text may be at most 40 characters, since the subtraction is
    // unsigned.
    static std::string centred40(const std::string& text) {
        const size_t before = (40 - text.size() + 1) / 2;
        return std::string(before, ' ') + text + std::string(40 - before - text.size(), ' ');
    }

    // Runs the purge with the date typed as mmddyy (or today's left as it is), confirming with
    // Enter; `atEnd` looks at the screen while the purge waits for its last key.
    void purge(std::string_view date, std::function<void()> atEnd = [] {}) {
        test::ScriptedSession script;
        // The first Enter takes the date field, the second answers the confirmation.
        script.type(date).press(rt::key::Enter).press(rt::key::Enter);
        script.then([] { EXPECT_EQ(screenText(13, 27, 29), "      Done! Press a key      ") << "the verify box"; });
        // The first blank closes the verify box, which brings the purge to its closing message;
        // `atEnd` has to run before the second blank ends that wait.
        script.press(' ').then(atEnd).press(' ');
        PURGE();
        EXPECT_TRUE(script.finished());
    }
};

TEST_F(Maintenance, TheMenuRunsItsToolsAndLeavesWithExitEscOrF10) {
    for (const int leave : {static_cast<int>('X'), rt::key::Esc, rt::key::F(10)}) {
        test::ScriptedSession script;
        script.then([] {
            test::expectScreen({{3, 4, "Verify Calendar"}, {3, 22, "Purge Old Data"}, {3, 50, "Events"}, {3, 72, "Exit"},
                                {2, 1, "\xC9"}, {4, 80, "\xBC"}, {5, 1, "\xB0"}, {25, 80, "\xB0"}});
            EXPECT_EQ(test::screenAttr(3, 4), 0x5A) << "the highlight";
            EXPECT_EQ(test::screenAttr(3, 22), 0x1F);
            EXPECT_FALSE(platform::screen().cursorVisible());
        });
        // The blank closes the verify box, so that the leaving key queued next reaches the menu.
        script.press('v').then([] { EXPECT_EQ(screenText(10, 33, 18), "Verifying Calendar"); }).press(' ');
        script.press(leave);
        SYSOP_M();
        EXPECT_TRUE(script.finished());
    }
}

// With no items the rebuilt file has no records at all, not a record with zero counts.
TEST_F(Maintenance, VerifyOnEmptyFilesEmptiesTheCountsAndShowsZero) {
    addCounts(today, 2, 1);  // left over from items that are gone
    test::ScriptedSession script;
    script.then([] {
        EXPECT_EQ(screenText(12, 30, 17), "Processing record");
        EXPECT_EQ(screenText(12, 48, 8), "0       ");
        EXPECT_EQ(screenText(13, 27, 29), "      Done! Press a key      ");
    });
    script.press('x');
    VERIFYCAL();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(calRecords(), 0);
}

// The 17:59 and the timeless item make today's 2 and the 18:00 item its 1; the two 19:30 items
// give the other date {0, 2}.
TEST_F(Maintenance, VerifyRebuildsOneRecordPerDateFromTheItems) {
    const int32_t other = today + 9;
    addItem(today, rt::timeValue(17, 59), today);
    addItem(today, rt::timeValue(18, 0), today);
    addItem(today, 0, today);
    addItem(other, kEvening, other);
    addItem(other, kEvening, other);
    addCounts(today, 7, 7);       // drifted
    addCounts(today + 1, 1, 0);   // a date whose items are gone
    addCounts(other, 0, 1);
    addCounts(other, 0, 1);        // a second record for one date
    test::ScriptedSession script;
    script.then([] { EXPECT_EQ(screenText(12, 48, 8), "5       "); }).press(' ');
    VERIFYCAL();
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{today, {2, 1}}, {other, {0, 2}}}));
    EXPECT_EQ(test::storedCounts(), test::recountedCounts());
    // Four records went in; the one for today + 1 is gone and the two for `other` have become one.
    EXPECT_EQ(calRecords(), 2);
}

// A count that cannot be rebuilt is told, not passed off as done, and the old counts stay.
TEST_F(Maintenance, VerifyThatCannotEmptyTheCountsSaysWhy) {
    addItem(today, 0, today);
    addCounts(today, 5, 0);
    // The files are closed while the child starts and opened again once it has its hold, so each
    // process works through its own opening of them.
    closeAll();
    test::ChildProcess node([](test::ChildProcess& self) {
        files::CAL.open();
        // The hold applies to the get that follows; the error code sent to the parent is 0 when
        // the record was read and held.
        files::CAL.hold();
        files::CAL.get(rt::RecordPointer{1});
        self.sendToParent(rt::errorCode());
        // Waiting here keeps the record held while the parent runs its verify.
        self.receiveFromParent();
        return 0;
    });
    ASSERT_EQ(node.receiveFromChild(), 0);
    openAll();
    test::ScriptedSession script;
    // The error takes the place of the "Done!" text in the same 29 columns and waits for a key in
    // the same way.
    script.then([] { EXPECT_EQ(screenText(13, 27, 29), " CAL - RECORD IS ALREADY HELD"); }).press(' ');
    VERIFYCAL();
    // The child has to be released before wait(), as it ends only after this message.
    node.sendToChild(0);
    EXPECT_EQ(node.wait(), 0);
    // A rebuild would have given {1, 0} for the one timeless item, so {5, 0} shows that the old
    // record is still there.
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{today, {5, 0}}}));
}

// The purge date itself is included, and an unset Remove After (0) counts as on or before it. So
// three items go, and the one with today + 3 stays along with its text.
TEST_F(Maintenance, PurgeDeletesItemsUpToItsDateWithTheirTextsAndRebuildsTheCounts) {
    addItem(today - 30, 0, 0, "no Remove After date", "", {"text of unset"});
    addItem(today - 3, kEvening, today - 3, "old", "", {"text of old"});
    addItem(today, 0, today + 2, "Remove After on the purge date", "", {"its text"});
    const int32_t later = addItem(today + 1, 0, today + 3, "stays", "", {"kept text"});
    addCounts(today - 3, 0, 1);
    addCounts(today, 9, 9);
    // The date is typed without its slashes: 03/07/93 is today + 2.
    purge("030793", [] {
        EXPECT_EQ(deletedLine(), centred40("Deleted 3 records"));
        EXPECT_EQ(doneLine(), centred40("Done! Press any key."));
    });
    EXPECT_EQ(ids(storedItems()), (std::vector<int32_t>{later}));
    EXPECT_EQ(textIds(), (std::vector<int32_t>{later}));
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{today + 1, {1, 0}}}));
}

TEST_F(Maintenance, PurgeBeforeEveryRemoveAfterDateDeletesNothingAndStillVerifies) {
    addItem(today, 0, today + 1, "a", "", {"text a"});
    addItem(today + 5, kEvening, today + 5, "b");
    addCounts(today, 4, 4);
    // Typing nothing keeps today's date in the field, which is earlier than both Remove After
    // dates.
    purge("", [] {
        // With nothing deleted the line stays blank; there is no "Deleted 0 records".
        EXPECT_EQ(deletedLine(), std::string(40, ' '));
        EXPECT_EQ(doneLine(), centred40("Done! Press any key."));
    });
    EXPECT_EQ(storedItems().size(), 2u);
    EXPECT_EQ(textIds().size(), 1u);
    // The drifted {4, 4} is corrected, which shows that the verify ran although the purge removed
    // nothing.
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{today, {1, 0}}, {today + 5, {0, 1}}}));
}

TEST_F(Maintenance, TwoPurgesEachCountOnlyTheirOwnDeletions) {
    addItem(today - 2, 0, today - 2);
    addItem(today - 1, 0, today - 1);
    addItem(today + 4, 0, today + 4);
    addItem(today + 4, 0, today + 4);
    addItem(today + 5, 0, today + 5);
    purge("", [] { EXPECT_EQ(deletedLine(), centred40("Deleted 2 records")); });
    // 03/10/93 is today + 5 and takes the three remaining items. A count carried over from the
    // first purge would show 5.
    purge("031093", [] { EXPECT_EQ(deletedLine(), centred40("Deleted 3 records")); });
    EXPECT_TRUE(storedItems().empty());
}

// An item being edited on another node is held there: it cannot be deleted now, keeps its text,
// and is not counted.
TEST_F(Maintenance, PurgeLeavesAnItemAnotherNodeHoldsWithItsText) {
    addItem(today - 2, 0, today - 2, "free", "", {"free text"});
    const int32_t held = addItem(today - 1, 0, today - 1, "held", "", {"held text"});
    closeAll();
    test::ChildProcess node([held](test::ChildProcess& self) {
        files::ITEMS.open();
        // The key field is set in the record buffer before the get, which looks the item up by
        // ITM_IDKey.
        ITM.ilID = held;
        files::ITEMS.hold();
        files::ITEMS.get(ITM_IDKey);
        self.sendToParent(rt::errorCode());
        self.receiveFromParent();
        return 0;
    });
    ASSERT_EQ(node.receiveFromChild(), 0);
    openAll();
    // One of the two due items is deleted; the message keeps "records" for a count of 1 too.
    purge("", [] { EXPECT_EQ(deletedLine(), centred40("Deleted 1 records")); });
    node.sendToChild(0);
    EXPECT_EQ(node.wait(), 0);
    EXPECT_EQ(ids(storedItems()), (std::vector<int32_t>{held}));
    EXPECT_EQ(textIds(), (std::vector<int32_t>{held}));
    // The held item is still stored, so the verify after the purge counts it even though its
    // Remove After date has passed.
    EXPECT_EQ(test::storedCounts(), (test::DateCounts{{today - 1, {1, 0}}}));
}

TEST_F(Maintenance, PurgeFormAndItsConfirmation) {
    addItem(today - 1, 0, today - 1);
    test::ScriptedSession script;
    script.then([] {
        test::expectScreen({{11, 35, "Purge Old Data"},
                            {12, 17, "Delete all calendar items with a \"Remove After\""},
                            {13, 19, "date on or before:"},
                            {13, 38, "03/05/93"},
                            {13, 50, "(mm/dd/yy)"},
                            {14, 22, "(Calendar will be verified after purge)"},
                            {15, 23, "Press Enter to continue, Esc to cancel"},
                            {11, 14, "\xC9"}});
        EXPECT_EQ(test::screenAttr(15, 23), 0x78);
        EXPECT_EQ(test::screenAttr(11, 14), 0x79);
    });
    // Enter in the date field moves on to the confirmation, whose line changes from 0x78 to the
    // highlight 0x5A.
    script.press(rt::key::Enter).then([] { EXPECT_EQ(test::screenAttr(15, 23), 0x5A) << "waiting on it"; });
    // On the confirmation only Enter goes ahead and only Esc leaves: the rest beep and keep it.
    script.press('x').press(rt::key::Up).press(rt::key::Tab).press(rt::key::F(10)).press(rt::key::Esc);
    PURGE();
    EXPECT_TRUE(script.finished());
    // One beep for each of x, Up, Tab and F10; Enter in the date field and the final Esc make
    // none.
    EXPECT_EQ(beeps, 4);
    // The item was due, with Remove After one day before the date shown, so only the Esc kept it.
    EXPECT_EQ(storedItems().size(), 1u);
}

TEST_F(Maintenance, EscInTheDateFieldLeavesWithoutDeleting) {
    addItem(today - 1, 0, today - 1);
    test::ScriptedSession script;
    // Esc leaves even with the date half typed, and no confirmation follows.
    script.type("12").press(rt::key::Esc);
    PURGE();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(storedItems().size(), 1u);
}

}  // namespace
}  // namespace vandara
