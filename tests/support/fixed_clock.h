// Starts the clock at an instant for one test and gives the system clock back afterwards.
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

}  // namespace vandara::test
