// The clock runs on the system clock in local time, shifted when a setting starts it elsewhere;
// a test may hold it still.
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace vandara::platform {

namespace {
constexpr int64_t kPerDay = Clock::kHundredthsPerDay;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

int64_t systemLocalHundredths() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sub = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const int64_t day = civilToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const int64_t tod = local.tm_hour * 360000LL + local.tm_min * 6000LL + local.tm_sec * 100LL + sub / 10;
    return day * kPerDay + tod;
}

int64_t steadyNanoseconds() {
    return std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
}
}  // namespace

int32_t civilToDayNumber(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const sys_days origin = sys_days{std::chrono::year{1800} / December / 28};
    const sys_days date = sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return static_cast<int32_t>((date - origin).count());
}

int64_t Clock::nowHundredths() const {
    const int64_t base = held_.load() ? heldLocal_.load() : systemLocalHundredths();
    return base + offset_.load(std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point Clock::steadyNow() const {
    if (!held_.load()) return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(heldSteady_.load() + passed_.load()));
}

int32_t Clock::timeOfDay() const { return static_cast<int32_t>(floorMod(nowHundredths(), kPerDay) + 1); }

int32_t Clock::today() const { return static_cast<int32_t>(floorDiv(nowHundredths(), kPerDay)); }

int64_t Clock::intervalMilliseconds() const {
    const int64_t steady = (held_.load() ? heldSteady_.load() : steadyNanoseconds()) / 1'000'000;
    return steady + offset_.load(std::memory_order_relaxed) * 10;
}

uint32_t Clock::ticks() const {
    const int64_t sinceMidnight = floorMod(nowHundredths(), kPerDay);
    return static_cast<uint32_t>(sinceMidnight * kTicksPerDay / kPerDay);
}

void Clock::startAt(int32_t dayNumber, int32_t timeOfDay) {
    offset_.store(0);
    const int64_t wanted = int64_t{dayNumber} * kPerDay + (timeOfDay > 0 ? timeOfDay - 1 : 0);
    offset_.store(wanted - nowHundredths());
}

void Clock::advance(int64_t hundredths) {
    offset_.fetch_add(hundredths);
    if (held_.load()) passed_.fetch_add(hundredths * 10'000'000);
}

void Clock::hold() {
    if (held_.load()) return;
    heldLocal_.store(systemLocalHundredths());
    heldSteady_.store(steadyNanoseconds());
    passed_.store(0);
    held_.store(true);
}

void Clock::reset() {
    held_.store(false);
    offset_.store(0);
}

std::optional<ClockInstant> clockSettingInstant(std::string_view setting) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    const std::string text(setting);
    const int got = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    const bool shapeOk = got == 5 || got == 6;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!shapeOk || !ymd.ok() || y < 1801 || y > 2099 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    return ClockInstant{civilToDayNumber(y, mo, d), h * 360000 + mi * 6000 + s * 100 + 1};
}

std::string clockSettingError(std::string_view setting) {
    return "clock setting \"" + std::string(setting) + "\" is not a date and time of the form YYYY-MM-DD HH:MM[:SS]";
}

std::optional<std::string> Clock::configure(std::string_view setting) {
    if (setting.empty()) {
        reset();
        return std::nullopt;
    }
    const std::optional<ClockInstant> instant = clockSettingInstant(setting);
    if (!instant) return clockSettingError(setting);
    startAt(instant->dayNumber, instant->timeOfDay);
    return std::nullopt;
}

Clock& clock() {
    static Clock instance;
    return instance;
}

int64_t coarseMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t bootMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const std::string& bootIdentity() {
    static const std::string identity = [] {
        std::ifstream file("/proc/sys/kernel/random/boot_id");
        std::string text;
        std::getline(file, text);
        return text;
    }();
    return identity;
}

}  // namespace vandara::platform
