// A node killed (SIGKILL: nothing of its own runs afterwards) at every step of a save through the
// item form: the item, its text and its count are left as they were or as saved. Each data file
// commits on its own, so a kill exactly between two commits leaves what the commit order allows
// and no more: the text saved before its item, or the item saved before its count.

#include <csignal>

#include "calendar/item_form.h"
#include "support/calendar_fixture.h"
#include "support/child_process.h"
#include "support/integrity_check.h"

namespace vandara::test {
namespace {

using namespace std::chrono_literals;
namespace key = rt::key;

int32_t jan10() { return rt::DATE(1, 10, 2022); }
int32_t jan12() { return rt::DATE(1, 12, 2022); }

// What a save leaves: the items (description, date, time), their first text lines, the counts.
struct Outcome {
    std::vector<std::tuple<std::string, int32_t, int32_t, std::string>> items;
    DateCounts counts;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    for (const auto& [desc, date, time, text] : o.items) *os << "[" << desc << " " << date << " " << time << " " << text << "] ";
    for (const auto& [date, counts] : o.counts) *os << date << ":" << counts.first << "/" << counts.second << " ";
}

constexpr const char* kSteps[] = {"held", "add", "rewrite", "remove", "empty", "commit"};

// A step as one number: the file's place in the opening order, then the step.
int64_t stepCode(const rt::RecordFile& file, std::string_view step) {
    int64_t fileIndex = 0;
    for (const auto& entry : files::openingOrder()) {
        if (&entry.file == &file) break;
        ++fileIndex;
    }
    int64_t stepIndex = 0;
    while (kSteps[stepIndex] != step) ++stepIndex;
    return fileIndex * 10 + stepIndex;
}

int64_t commitOf(const rt::RecordFile& file) { return stepCode(file, "commit"); }

class KilledSave : public CalendarTest {
protected:
    void SetUp() override {
        CalendarTest::SetUp();
        rt::setHoldTime(1ms);  // a dead node's hold is no obstacle to the next try
    }
    void TearDown() override {
        rt::setHoldTime(60s);
        CalendarTest::TearDown();
    }

    static Outcome outcome() {
        Outcome o;
        for (const ItemRecord& item : storedItems()) {
            GETMEMO(item.ilID, "V");
            o.items.emplace_back(rt::clip(std::string(item.s70Desc.view())), item.ilEventDate, item.ilEventTime,
                                 rt::clip(std::string(MMO.s70Line[0].view())));
        }
        o.counts = storedCounts();
        return o;
    }

    // Runs the save in a node of its own that is killed before its `kill`th step; the step it
    // was killed at, or nothing when it finished first.
    static std::optional<int64_t> saveKilledAt(int kill, const std::function<void()> &prepare,
                                               const std::vector<int>& keys) {
        closeAll();
        ChildProcess node([&](ChildProcess& self) {
            if (!openedAll()) return 10;
            int steps = 0;
            rt::setStepHook([&](const rt::RecordFile& file, std::string_view step) {
                if (++steps != kill) return;
                self.sendToParent(stepCode(file, step));
                std::raise(SIGKILL);
            });
            prepare();
            ScriptedSession script;
            for (int k : keys) script.press(k);
            rt::runProgram(UPD_CAL);
            self.sendToParent(-1);
            return gisAction == kActionSaved && script.finished() ? 0 : 11;
        });
        const std::optional<int64_t> step = node.receiveFromChild();
        const int status = node.wait();
        openAll();
        if (step == -1) {
            EXPECT_EQ(status, 0);
            return std::nullopt;
        }
        EXPECT_EQ(status, 128 + SIGKILL);
        return step;
    }
};

std::vector<int> keysOf(std::string_view typed, std::vector<int> before = {}) {
    for (unsigned char ch : typed) before.push_back(ch == '\t' ? key::Tab : ch);
    before.push_back(key::F(9));
    return before;
}

TEST_F(KilledSave, AKillAtAnyStepLeavesTheWholeSaveOrNoneOfIt) {
    struct Case {
        const char* what;
        bool change;
        std::vector<int> keys;
        Outcome before, saved;
        Outcome textOnly;  // killed between the text's commit and the item's
    };
    const Case cases[] = {
        {"a change moving the item to the 12th at 19:00",
         true,
         keysOf("011222\t1900\tGames night\tBring drinks"),
         {{{"Club night", jan10(), rt::timeValue(17, 0), "Bring snacks"}}, {{jan10(), {1, 0}}}},
         {{{"Games night", jan12(), rt::timeValue(19, 0), "Bring drinks"}}, {{jan12(), {0, 1}}}},
         {{{"Club night", jan10(), rt::timeValue(17, 0), "Bring drinks"}}, {{jan10(), {1, 0}}}}},
        {"a new item",
         false,
         keysOf("\t1900\tGames night\tBring drinks"),
         {{}, {}},
         {{{"Games night", jan10(), rt::timeValue(19, 0), "Bring drinks"}}, {{jan10(), {0, 1}}}},
         {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool finished = false;
        for (int kill = 1; kill < 40 && !finished; ++kill) {
            SCOPED_TRACE("killed before step " + std::to_string(kill));
            openAll();
            for (rt::RecordFile* file : {&files::ITEMS, &files::MEMO, &files::CAL}) file->empty();
            rt::RecordPointer item = 0;
            if (c.change)
                item = add({.date = jan10(), .time = rt::timeValue(17, 0), .desc = "Club night", .text = {"Bring snacks"}});
            ASSERT_EQ(outcome(), c.before);
            const auto prepare = [&c, item] {
                if (c.change) files::ITEMS.get(item);
                gisAction = c.change ? kActionChange : kActionAdd;
                gilSelDate = jan10();
            };
            const std::optional<int64_t> step = saveKilledAt(kill, prepare, c.keys);
            for (const char* file : {"CONTROL.DAT", "ITEMS.DAT", "MEMO.DAT", "CAL.DAT"}) EXPECT_EQ(integrityCheck(file), "ok") << file;
            if (!step) {
                finished = true;
                EXPECT_EQ(outcome(), c.saved);
            } else if (*step == commitOf(files::ITEMS)) {
                EXPECT_EQ(outcome(), c.textOnly) << "the text committed, the item not yet";
            } else if (*step == commitOf(files::CAL)) {
                Outcome uncounted = c.saved;
                uncounted.counts = c.before.counts;
                EXPECT_EQ(outcome(), uncounted) << "the item and its text committed, the count not yet";
            } else {
                EXPECT_EQ(outcome(), c.before) << "step " << *step;
            }
        }
        EXPECT_TRUE(finished);
    }
}

}  // namespace
}  // namespace vandara::test
