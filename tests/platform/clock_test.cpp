// The clock: day numbers, time of day in hundredths plus one, the tick count, the start setting.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace vandara::platform {
namespace {

TEST(Clock, DayNumbersCountFromTheTwentyEighthOfDecember1800) {
    EXPECT_EQ(civilToDayNumber(1800, 12, 28), 0);
    EXPECT_EQ(civilToDayNumber(1801, 1, 1), 4);
    EXPECT_EQ(civilToDayNumber(1992, 1, 1), 69765);
}

class ClockSetting : public ::testing::Test {
protected:
    void TearDown() override { clock().reset(); }
};

TEST_F(ClockSetting, StartsAtTheGivenInstantAndRunsOn) {
    ASSERT_EQ(clock().configure("1992-01-01 18:00"), std::nullopt);
    EXPECT_EQ(clock().today(), 69765);
    const int32_t t = clock().timeOfDay();
    EXPECT_GE(t, 6480001);
    EXPECT_LT(t, 6480001 + 500);  // a few seconds at most have passed
    clock().advance(100);
    EXPECT_GE(clock().timeOfDay(), t + 100);
}

TEST_F(ClockSetting, RunsAcrossMidnightIntoTheNextDay) {
    ASSERT_EQ(clock().configure("1999-12-31 23:59:59"), std::nullopt);
    clock().advance(200);
    EXPECT_EQ(clock().today(), civilToDayNumber(2000, 1, 1));
    EXPECT_LT(clock().timeOfDay(), 1000);
}

TEST_F(ClockSetting, TicksFollowTheTimeOfDayAtEighteenPointTwoHertz) {
    clock().startAt(1000, 1);
    EXPECT_LT(clock().ticks(), 20u);
    clock().startAt(1000, 360001);  // 01:00
    EXPECT_NEAR(static_cast<double>(clock().ticks()), 65543.0, 20.0);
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
