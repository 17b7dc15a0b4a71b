// Starts the clock at an instant for one test and gives the system clock back afterwards:
// FixedClock lets it run on from there, HeldClock holds it at the instant until the test moves it.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/clock.h"

namespace vandara::test {

class FixedClock {
public:
    explicit FixedClock(std::string_view instant) { EXPECT_EQ(platform::clock().configure(instant), std::nullopt); }
    ~FixedClock() { platform::clock().reset(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

class HeldClock {
public:
    explicit HeldClock(std::string_view instant) {
        platform::clock().hold();
        EXPECT_EQ(platform::clock().configure(instant), std::nullopt);
    }
    ~HeldClock() { platform::clock().reset(); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;
};

}  // namespace vandara::test
