// The clock: day numbers, time of day in hundredths plus one, the tick count, the start setting,
// and the held clock by which tests let time pass.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fixed_clock.h"

namespace vandara::platform {
namespace {

using namespace std::chrono_literals;
using test::HeldClock;
using Steady = std::chrono::steady_clock;

TEST(Clock, DayNumbersCountFromTheTwentyEighthOfDecember1800) {
    EXPECT_EQ(civilToDayNumber(1800, 12, 28), 0);
    EXPECT_EQ(civilToDayNumber(1801, 1, 1), 4);
    EXPECT_EQ(civilToDayNumber(1992, 1, 1), 69765);
}

class ClockSetting : public ::testing::Test {
protected:
    void TearDown() override { clock().reset(); }
};

int64_t hundredths(Steady::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 10; }

// What a started clock reads is the instant plus the time passed since, which the steady clock
// brackets: read before and after, however long the machine takes.
TEST_F(ClockSetting, StartsAtTheGivenInstantAndRunsOn) {
    const auto beforeStart = Steady::now();
    ASSERT_EQ(clock().configure("1992-01-01 18:00"), std::nullopt);
    const auto afterStart = Steady::now();
    std::this_thread::sleep_for(50ms);  // time to pass, not a wait for anything
    const auto beforeRead = Steady::now();
    const int32_t t = clock().timeOfDay();
    const auto afterRead = Steady::now();
    EXPECT_EQ(clock().today(), 69765);
    // Each reading is cut to whole hundredths: one either way.
    EXPECT_GE(t - 6480001, hundredths(beforeRead - afterStart) - 1);
    EXPECT_LE(t - 6480001, hundredths(afterRead - beforeStart) + 1);
}

TEST_F(ClockSetting, AHeldClockStandsUntilTimeIsLetPassAndThenMovesEveryReading) {
    HeldClock held("1992-01-01 18:00");
    const auto steady = clock().steadyNow();
    const int64_t interval = clock().intervalMilliseconds();
    std::this_thread::sleep_for(30ms);  // the system's clocks move on; the held clock does not
    EXPECT_EQ(clock().timeOfDay(), 6480001);
    EXPECT_EQ(clock().steadyNow(), steady);
    EXPECT_EQ(clock().intervalMilliseconds(), interval);
    clock().advance(150);
    EXPECT_EQ(clock().timeOfDay(), 6480151);
    EXPECT_EQ(clock().steadyNow() - steady, 1500ms);
    EXPECT_EQ(clock().intervalMilliseconds() - interval, 1500);
    ASSERT_EQ(clock().configure("1992-01-02 09:30"), std::nullopt);
    EXPECT_EQ(clock().today(), 69766);
    EXPECT_EQ(clock().timeOfDay(), 3420001);
    EXPECT_EQ(clock().steadyNow() - steady, 1500ms) << "setting the clock lets no time pass";
    EXPECT_TRUE(clock().held());
    clock().reset();
    EXPECT_FALSE(clock().held());
    EXPECT_GE(clock().steadyNow(), Steady::now() - 1s) << "the steady clock again";
}

TEST_F(ClockSetting, RunsAcrossMidnightIntoTheNextDay) {
    HeldClock held("1999-12-31 23:59:59");
    EXPECT_EQ(clock().timeOfDay(), 8639901);
    clock().advance(200);
    EXPECT_EQ(clock().today(), civilToDayNumber(2000, 1, 1));
    EXPECT_EQ(clock().timeOfDay(), 101);
    clock().advance(-200);
    EXPECT_EQ(clock().today(), civilToDayNumber(1999, 12, 31)) << "and back";
    EXPECT_EQ(clock().timeOfDay(), 8639901);
}

TEST_F(ClockSetting, TicksFollowTheTimeOfDayAtEighteenPointTwoHertz) {
    clock().hold();
    struct Case {
        int32_t timeOfDay;
        uint32_t ticks;
    };
    const Case cases[] = {
        {1, 0},                   // midnight
        {6, 0},                   // 5 hundredths: less than a tick
        {7, 1},                   // 6 hundredths: a tick is 5.49
        {360001, 65543},          // 01:00
        {8640000, 0x1800B0 - 1},  // the last hundredth of the day
    };
    for (const Case& c : cases) {
        clock().startAt(1000, c.timeOfDay);
        EXPECT_EQ(clock().ticks(), c.ticks) << c.timeOfDay;
    }
}

TEST_F(ClockSetting, RefusesTextThatIsNoInstant) {
    for (const char* bad : {"tomorrow", "1992-13-01 10:00", "1992-02-30 10:00", "1992-01-01 24:00",
                            "1700-01-01 00:00", "1992-01-01"}) {
        auto error = clock().configure(bad);
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_NE(error->find(bad), std::string::npos);
    }
}

}  // namespace
}  // namespace vandara::platform
