// Sysop tools over freshly installed data files on Friday 5 March 1993: a clean screen and
// keyboard, the program frame's key translations, a count of the beeps, and small helpers that
// store items the way the calendar does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/item_text.h"
#include "data/files.h"
#include "data/records.h"
#include "platform/text_screen.h"
#include "platform/tone.h"
#include "forms/colors.h"
#include "forms/direct_output.h"
#include "control/errors.h"
#include "forms/keyboard.h"
#include "context/globals.h"
#include "values/dates.h"
#include "support/screen_session_fixture.h"
#include "support/fixed_clock.h"
#include "support/scripted_session.h"
#include "sysop/recurring_events_form.h"

namespace vandara::test {

// A text expected on the screen at a row and column.
struct ScreenText {
    int row, col;
    std::string text;
};

inline void expectScreen(std::initializer_list<ScreenText> texts) {
    for (const ScreenText& t : texts)
        EXPECT_EQ(screenText(t.row, t.col, static_cast<int>(t.text.size())), t.text) << "at " << t.row << ", " << t.col;
}

struct StoredItem {
    int32_t id;
    int32_t eventDate;
    int32_t eventTime;
    int32_t removeAfter;
    std::string desc;
    std::string announced;
};

class SysopTest : public ScreenSessionTest {
protected:
    void SetUp() override {
        ScreenSessionTest::SetUp();
        gs6Frequency = "";
        gilEventTime = gilStartDate = gilEndDate = 0;
        gs70Desc = "";
        clear(XX);
    }

    // Adds an item, with its text when lines are given; gives its identifier.
    int32_t addItem(int32_t date, int32_t time, int32_t removeAfter, std::string_view desc = "An item",
                    std::string_view announced = "", const std::vector<std::string>& text = {}) {
        clear(ITM);
        ITM.ilID = ++lastId;
        ITM.s40UserName = "A Caller";
        ITM.ilEventDate = date;
        ITM.ilEventTime = time;
        ITM.ilRemoveAfter = removeAfter;
        ITM.s70Desc = desc;
        ITM.s1Announced = announced;
        files::ITEMS.add();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        if (!text.empty()) {
            GETMEMO(ITM.ilID, "U");
            for (size_t i = 0; i < text.size(); ++i) MMO.s70Line[i] = text[i];
            files::MEMO.rewrite();
            EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        }
        return lastId;
    }

    // Every item in record order.
    static std::vector<StoredItem> storedItems() {
        std::vector<StoredItem> items;
        files::ITEMS.setToStart();
        for (files::ITEMS.next(); rt::errorCode() == 0; files::ITEMS.next())
            items.push_back({ITM.ilID, ITM.ilEventDate, ITM.ilEventTime, ITM.ilRemoveAfter, ITM.s70Desc.str(),
                             ITM.s1Announced.str()});
        return items;
    }

    // The identifiers that have a text record.
    static std::vector<int32_t> textIds() {
        std::vector<int32_t> ids;
        files::MEMO.setToStart();
        for (files::MEMO.next(); rt::errorCode() == 0; files::MEMO.next()) ids.push_back(MMO.ilID);
        return ids;
    }

    static int calRecords() {
        int n = 0;
        files::CAL.setToStart();
        for (files::CAL.next(); rt::errorCode() == 0; files::CAL.next()) ++n;
        return n;
    }

    static void addCounts(int32_t date, int16_t day, int16_t evening) {
        CAL.ilDate = date;
        CAL.isDayCount = day;
        CAL.isEveningCount = evening;
        files::CAL.add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }

    FixedClock clock{"1993-03-05 10:00"};
    const int32_t today = rt::DATE(3, 5, 1993);
    int32_t lastId = 100;
};

}  // namespace vandara::test
