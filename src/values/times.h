// Times of day as hundredths of a second since midnight plus one (00:00 is 1, 18:00 is 6480001;
// 0 means no time), the clock, and the forms times are shown in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandara::rt {

constexpr int32_t kHundredthsPerHour = 360000;
constexpr int32_t kHundredthsPerMinute = 6000;
constexpr int32_t kHundredthsPerSecond = 100;

// The time value of a time of day.
int32_t timeValue(int hour, int minute, int second = 0, int hundredths = 0);

// The time of day from the clock.
int32_t CLOCK();

// Hour 0-23 and minute 0-59 of a time value (0 for no time).
int hourOf(int32_t time);
int minuteOf(int32_t time);

// hh:mm on the 24-hour clock: "18:05"; no time (0, or a negative value) is five blanks.
std::string hhmm(int32_t time);

// Reads hh:mm on the 24-hour clock (each part may have blanks around its digits; blank minutes
// are 0). A blank text ("  :  " too) is no time (0). An impossible time gives nothing.
std::optional<int32_t> parseHhmm(std::string_view text);

// The 12-hour form of 7 characters: " 9:05PM", "12:30AM" (hour 0 shows as 12); no time is seven
// blanks, and so is a negative value.
std::string time12(int32_t time);

}  // namespace vandara::rt
