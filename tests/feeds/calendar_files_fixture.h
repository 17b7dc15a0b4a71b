// Freshly installed data files for the tests of the calendar files and of imports: items stored
// as the calendar stores them (counted in, with their texts), and the real door run in the data
// directory on a fixed clock, zone and board.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/item_ids.h"
#include "items/day_counts.h"
#include "items/item_text.h"
#include "support/data_files_fixture.h"
#include "support/program_run.h"
#include "values/dates.h"

namespace vandara::test {

// How the door is run.
struct DoorRun {
    std::string now = "2026-03-20 10:00";
    std::string zone = "Europe/Berlin";
    std::string board = "Springfield BBS";
    int pastDays = 31;
    bool posters = false;
};

class CalendarFilesTest : public DataFilesTest {
protected:
    int32_t addItem(int32_t date, int32_t time, std::string_view desc, const std::vector<std::string>& text = {},
                    std::string_view poster = "JANE DOE:SPRINGFIELD") {
        clear(ITM);
        ITM.ilID = NEXTID("I");
        ITM.s40UserName = poster;
        ITM.ilEventDate = date;
        ITM.ilEventTime = time;
        ITM.ilRemoveAfter = date;
        ITM.ilDateAdded = today;
        ITM.s70Desc = desc;
        files::ITEMS.add();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        UPDCALFILE("A");
        if (!text.empty()) {
            GETMEMO(ITM.ilID, "U");
            for (size_t i = 0; i < text.size(); ++i) MMO.s70Line[i] = text[i];
            files::MEMO.rewrite();
            EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
        }
        return ITM.ilID;
    }

    // The door run with the files closed (they stay closed).
    ProgramRun runDoor(const std::vector<std::string>& arguments, const DoorRun& run,
                       const std::vector<std::pair<std::string, std::string>>& environment, ProgramOptions options) {
        closeAll();
        options.environment = {{"VANDARA_CLOCK", run.now}, {"TZ", run.zone}, {"VANDARA_BOARD", run.board},
                               {"VANDARA_LOG", dir.file("VANDARA.LOG")}};
        if (run.posters) options.environment.emplace_back("VANDARA_FEED_POSTERS", "yes");
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        const ProgramRun result = runProgram(dir.path(), arguments, options);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    const int32_t today = rt::DATE(3, 20, 2026);
};

}  // namespace vandara::test
