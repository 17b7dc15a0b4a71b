// NEWTIME: sums and differences of clock values across midnight.
#include "session/time_limit.h"

#include <gtest/gtest.h>

#include "control/control.h"
#include "support/scripted_session.h"

namespace vandara {
namespace {

struct Case {
    int32_t t1, t2;
    const char* op;
    int32_t seconds;
    int32_t expected;
    const char* what;
};

// Clock values count hundredths of a second from 1 at midnight, so a sum drops one of its two ones
// and a difference adds one back; the result then wraps within a day of 8640000. So 8639000 + 2001
// - 1 = 8641000 wraps to 1000, and 101 - 8639901 + 1 = -8639799 wraps to 201.
const Case kCases[] = {
    {8639000, 2001, "+", 0, 1000, "twenty seconds later, across midnight"},
    {101, 8639901, "-", 0, 201, "one second before midnight to one after: two seconds, plus one"},
    {4321, 4321, "-", 0, 1, "x - x"},
    {1, 1, "-", 0, 1, "midnight - midnight"},
    {5000001, 5000101, "-", 0, 8639901, "an end one second in the past"},
    {8639999, 2, "+", 0, 0, "a sum landing exactly on 8640000"},
    {0, 0, "+", 0, 1, "zeros count as 1"},
    {360001, 6000 * 90 + 1, "+", 0, 360001 + 540000, "90 minutes from 01:00"},
    {360001, 1, "+", 30, 363001, "plus 30 whole seconds"},
    {100, 200, "-", 0, 8639901, "an earlier end wraps to the next day"},
};

TEST(NewTime, Cases) {
    for (const Case& c : kCases) EXPECT_EQ(NEWTIME(c.t1, c.t2, c.op, c.seconds), c.expected) << c.what;
}

TEST(NewTime, AnyOtherOperandIsFatal) {
    for (const char* op : {"*", "", "++"}) {
        bool ended = false;
        try {
            // The fatal end arrives as an exception. Uncaught, it would stop the test at the first
            // operand, before the message and the exit status are looked at.
            NEWTIME(1, 1, op);
        } catch (const rt::ControlPassed&) {
            ended = true;
        }
        EXPECT_TRUE(ended) << "op \"" << op << "\"";
        EXPECT_EQ(test::screenText(10, 1, 36), "NEWTIME - Missing or Invalid Operand");
        EXPECT_EQ(rt::exitStatus(), 1);
    }
}

}  // namespace
}  // namespace vandara
