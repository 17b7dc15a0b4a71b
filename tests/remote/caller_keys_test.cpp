// The caller's keys from the pending input: one key or one whole sequence a take, as PUTKBD2's key
// groups; a sequence cut at the end of the pending input waits for its rest, and is settled by the
// program's clock once its wait has passed (the decoder's own tests time the wait exactly).
#include "remote/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/caller_globals.h"
#include "remote/caller_input.h"
#include "remote/key_injection.h"
#include "support/caller_line_fixture.h"
#include "support/fixed_clock.h"

namespace vandara::test {
namespace {

using CallerKeysTest = CallerLineTest;

void setPending(std::string_view bytes) {
    gs100InBuffer = bytes;
    gisInCount = static_cast<int16_t>(bytes.size());
}

TEST_F(CallerKeysTest, ATakeGivesOneKeyOrOneWholeSequence) {
    using namespace keygroup;
    struct Take {
        std::string keys;
        bool redraw;
        std::string left;  // the pending input after it
    };
    setPending("a\x1b[A\x1b[5~\x03\x7f\x1b[1;5C\x1b[[Bz");
    const Take takes[] = {
        {"a", false, "\x1b[A\x1b[5~\x03\x7f\x1b[1;5C\x1b[[Bz"},
        {std::string(Up), false, "\x1b[5~\x03\x7f\x1b[1;5C\x1b[[Bz"},
        {std::string(PgUp), false, "\x03\x7f\x1b[1;5C\x1b[[Bz"},
        {"", true, "\x7f\x1b[1;5C\x1b[[Bz"},
        {std::string(Backspace), false, "\x1b[1;5C\x1b[[Bz"},
        {"", false, "\x1b[[Bz"},  // a sequence of no key, taken whole
        {std::string(F<2>), false, "z"},
        {"z", false, ""},
    };
    for (const Take& t : takes) {
        const CallerKeys got = takeCallerKey();
        EXPECT_EQ(got.keys, t.keys);
        EXPECT_EQ(got.redraw, t.redraw);
        EXPECT_EQ(pending(), t.left);
        EXPECT_EQ(got.typed(), t.keys.size() == 1);
    }
    EXPECT_FALSE(callerGlobals.keys.waiting());
}

TEST_F(CallerKeysTest, ASequenceCutAtTheEndOfThePendingInputWaitsForItsRest) {
    FixedClock clock("2026-12-22 12:00:00");
    setPending("\x1b[");
    EXPECT_EQ(takeCallerKey().keys, "");
    EXPECT_EQ(gisInCount, 0);
    ASSERT_TRUE(callerKeyDueIn());
    EXPECT_LE(*callerKeyDueIn(), std::chrono::milliseconds(100));  // the clock runs on meanwhile
    arrive("A", 1);
    GETNEXTBLOCK();
    EXPECT_EQ(takeCallerKey().keys, keygroup::Up);
    EXPECT_FALSE(callerKeyDueIn());
}

TEST_F(CallerKeysTest, ARestThatDoesNotComeIsSettledOnceItsWaitHasPassed) {
    FixedClock clock("2026-12-22 12:00:00");
    for (const auto& [bytes, settled] : {std::pair{"\x1b", std::string(keygroup::Esc)}, {"\x1bO", std::string()}}) {
        setPending(bytes);
        EXPECT_EQ(takeCallerKey().keys, "");
        EXPECT_TRUE(callerGlobals.keys.waiting());
        platform::clock().advance(10);
        EXPECT_EQ(settleCallerKey().keys, settled) << "a lone ESC is Esc; ESC O of no key goes";
        EXPECT_FALSE(callerGlobals.keys.waiting());
    }
}

}  // namespace
}  // namespace vandara::test
