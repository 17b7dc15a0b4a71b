// Calendar screens over a freshly installed data directory: a clean screen and keyboard, the
// program frame's key translations, a fixed clock, a local sysop session, items put straight
// into the files (counted in as the program counts them), and the checks the tests share.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "items/item_text.h"
#include "items/day_counts.h"
#include "data/item_ids.h"
#include "platform/text_screen.h"
#include "platform/tone.h"
#include "forms/colors.h"
#include "control/control.h"
#include "values/dates.h"
#include "forms/keyboard.h"
#include "values/strings.h"
#include "values/times.h"
#include "context/globals.h"
#include "support/calendar_counts.h"
#include "support/screen_session_fixture.h"
#include "support/fixed_clock.h"
#include "support/scripted_session.h"

namespace vandara::test {

class CalendarTest : public ScreenSessionTest {
protected:
    void SetUp() override {
        ScreenSessionTest::SetUp();
        gibLocal = 1;
        // The sysop's user record, as a local logon makes it, its colours installed.
        clear(USR);
        USR.s40UserName = gs40UserName;
        USR.s32Colors = rt::identityColorTable();
        files::USERS.add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        today("2022-01-10 12:00");
    }
    void TearDown() override {
        clock.reset();
        ScreenSessionTest::TearDown();
    }

    void today(const char* instant) {
        clock.reset();
        clock.emplace(instant);
    }

    struct Item {
        int32_t date;
        int32_t time = 0;
        std::string desc = "An item";
        std::string owner = "Vandara_Sysop";
        std::vector<std::string> text = {};
    };
    // The item added and counted in; its record pointer.
    static rt::RecordPointer add(const Item& item) {
        clear(ITM);
        ITM.ilID = NEXTID("I");
        ITM.s40UserName = item.owner;
        ITM.ilEventDate = item.date;
        ITM.ilEventTime = item.time;
        ITM.ilRemoveAfter = item.date;
        ITM.ilDateAdded = rt::TODAY();
        ITM.s70Desc = item.desc;
        files::ITEMS.add();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        const rt::RecordPointer pointer = files::ITEMS.pointer();
        UPDCALFILE("A");
        if (!item.text.empty()) {
            GETMEMO(ITM.ilID, "U");
            for (size_t i = 0; i < item.text.size(); ++i) MMO.s70Line[i] = item.text[i];
            files::MEMO.rewrite();
            EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        }
        return pointer;
    }

    // Every item of the file, by identifier.
    static std::vector<ItemRecord> storedItems() {
        std::vector<ItemRecord> items;
        files::ITEMS.setToStart(ITM_IDKey);
        while (files::ITEMS.next(), rt::errorCode() == 0) items.push_back(ITM);
        return items;
    }
    static ItemRecord storedItem(rt::RecordPointer pointer) {
        files::ITEMS.get(pointer);
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        return ITM;
    }

    static void expectCountsMatchItems() { EXPECT_EQ(storedCounts(), recountedCounts()); }

    // Runs a procedure as the program runs it: a pass of control or a fatal error ends it. The
    // script must be used up by then.
    static int run(ScriptedSession& script, const std::function<void()>& procedure) {
        const int status = rt::runProgram(procedure);
        EXPECT_TRUE(script.finished()) << "the program stopped early\n" << screenDump();
        return status;
    }

    // SQL on a data file through a connection of its own.
    static void sql(const char* file, const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The number of records in a data file, damaged ones included.
    static int64_t recordsIn(const char* file) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records", -1, &count, nullptr);
        const int64_t n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        sqlite3_close(db);
        return n;
    }

    std::optional<FixedClock> clock;
};

}  // namespace vandara::test
