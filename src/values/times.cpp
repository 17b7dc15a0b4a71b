// Time values and their forms.
#include "values/times.h"

#include <cstdio>

#include "platform/clock.h"
#include "values/strings.h"

namespace vandara::rt {

namespace {
// Hundredths since midnight; a value past the end of the day counts on into the next.
int32_t sinceMidnight(int32_t time) { return time <= 0 ? 0 : (time - 1) % platform::Clock::kHundredthsPerDay; }

// Takes one or two digits with blanks around them: " 9" and "09" both give 9. The checks leave
// only 0 to 99 for parseNumber; a sign is refused as a non-digit.
std::optional<int> twoDigits(std::string_view digits, bool blankIsZero) {
    const std::string t = trim(digits);
    if (t.empty()) return blankIsZero ? std::optional<int>(0) : std::nullopt;
    if (t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<int>(*parseNumber(t));
}
}  // namespace

// The added 1 keeps midnight apart from 0, which is no time: 18:05 is 6480000 + 30000 + 1 =
// 6510001.
int32_t timeValue(int hour, int minute, int second, int hundredths) {
    return hour * kHundredthsPerHour + minute * kHundredthsPerMinute + second * 100 + hundredths + 1;
}

int32_t CLOCK() { return platform::clock().timeOfDay(); }

int hourOf(int32_t time) { return sinceMidnight(time) / kHundredthsPerHour; }
int minuteOf(int32_t time) { return sinceMidnight(time) % kHundredthsPerHour / kHundredthsPerMinute; }

std::string hhmm(int32_t time) {
    if (time <= 0) return std::string(5, ' ');
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", hourOf(time), minuteOf(time));
    return text;
}

std::optional<int32_t> parseHhmm(std::string_view text) {
    if (isBlank(text)) return 0;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // Both sides must be blank here; ":30" goes on and is refused for its missing hour, while
    // "18:" reads as 18:00.
    if (isBlank(text.substr(0, colon)) && isBlank(text.substr(colon + 1))) return 0;
    const auto hour = twoDigits(text.substr(0, colon), false);
    const auto minute = twoDigits(text.substr(colon + 1), true);
    // timeValue checks no ranges, so the limits are kept here: 24:00 would read back as hour 0.
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return timeValue(*hour, *minute);
}

std::string time12(int32_t time) {
    if (time <= 0) return std::string(7, ' ');
    const int hour = hourOf(time);
    // Hours 0 and 12 both leave remainder 0 and show as 12; 13 shows as 1.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%2d:%02d%s", shown, minuteOf(time), hour < 12 ? "AM" : "PM");
    return text;
}

}  // namespace vandara::rt
