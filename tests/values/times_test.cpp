// Time values and the time forms.
#include "values/times.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace vandara::rt {
namespace {

// A time is the hundredths since midnight plus one, which leaves 0 free for "no time". 18:00 is 18
// * 360000 + 1 = 6480001, and the last hundredth of the day equals kHundredthsPerDay.
TEST(Times, ValuesAreHundredthsPlusOne) {
    EXPECT_EQ(timeValue(0, 0), 1);
    EXPECT_EQ(timeValue(18, 0), 6480001);
    EXPECT_EQ(timeValue(23, 59, 59, 99), platform::Clock::kHundredthsPerDay);
    // The value here is 6480000; dividing it by 360000 without first taking off the one would give
    // hour 18.
    EXPECT_EQ(hourOf(timeValue(17, 59, 59, 99)), 17);
    EXPECT_EQ(minuteOf(timeValue(17, 59, 59, 99)), 59);
}

// Hours 0 and 12 both show as 12, AM and PM. Seconds are cut off, not rounded, and zero or
// negative values give seven blanks.
TEST(Times, TwelveHourForm) {
    struct Case {
        int32_t time;
        const char* shown;
    };
    const Case cases[] = {
        {0, "       "},  // no time
        {timeValue(12, 0), "12:00PM"},
        {timeValue(0, 30), "12:30AM"},
        {timeValue(0, 0), "12:00AM"},
        {timeValue(9, 5), " 9:05AM"},
        {timeValue(21, 5), " 9:05PM"},
        {timeValue(11, 59, 59, 99), "11:59AM"},
        {timeValue(13, 0), " 1:00PM"},
        {timeValue(23, 45), "11:45PM"},
        {platform::Clock::kHundredthsPerDay, "11:59PM"},
        {-5, "       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(time12(c.time), c.shown);
    }
}

// The hour is filled with a zero here, not a blank, and no time gives five blanks.
TEST(Times, TwentyFourHourForm) {
    EXPECT_EQ(hhmm(timeValue(18, 5)), "18:05");
    EXPECT_EQ(hhmm(timeValue(9, 5, 30)), "09:05");
    EXPECT_EQ(hhmm(timeValue(0, 0)), "00:00");
    EXPECT_EQ(hhmm(0), "     ");
}

// The colon is required. Blank minutes count as 0 but a blank hour with minutes is refused; only
// when both are blank is the result 0, no time.
TEST(Times, ReadingHhMm) {
    struct Case {
        const char* text;
        std::optional<int32_t> time;
    };
    const Case cases[] = {
        {"18:00", 6480001},
        {"00:00", 1},
        {" 9:05", timeValue(9, 5)},
        {"9 :5 ", timeValue(9, 5)},
        {"12:  ", timeValue(12, 0)},  // blank minutes are 0
        {"  :  ", 0},                 // blank: no time
        {"     ", 0},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"  :30", std::nullopt},
        {"ab:cd", std::nullopt},
        {"1230", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHhmm(c.text), c.time);
    }
}

TEST(Times, ClockFollowsTheClock) {
    platform::clock().startAt(100, timeValue(18, 0));
    // The clock may run on after startAt, so the test allows one minute instead of an exact value.
    EXPECT_GE(CLOCK(), timeValue(18, 0));
    EXPECT_LT(CLOCK(), timeValue(18, 1));
    platform::clock().reset();
}

}  // namespace
}  // namespace vandara::rt
