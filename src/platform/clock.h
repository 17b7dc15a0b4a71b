// The PC's clock and calendar: time of day in hundredths, today's day number, the BIOS tick count.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandara::platform {

class Clock {
public:
    static constexpr int32_t kHundredthsPerDay = 8640000;
    static constexpr uint32_t kTicksPerDay = 0x1800B0;  // 18.2 Hz ticks from midnight to midnight

    // Hundredths of a second since local midnight plus one: 1 to 8640000.
    int32_t timeOfDay() const;
    // Days since 28 December 1800 (1 January 1801 is day 4).
    int32_t today() const;
    // Count of 18.2 Hz ticks since midnight.
    uint32_t ticks() const;
    // Milliseconds for timing what follows on what (the rest of a key sequence): a clock that no
    // step of the system clock moves, moved on as this clock is (advance, startAt), so a test can
    // let time pass.
    int64_t intervalMilliseconds() const;

    // The monotonic time by which the interrupt thread paces the wire and the timer tick: the
    // machine's steady clock, which no setting or step moves, unless the clock is held.
    std::chrono::steady_clock::time_point steadyNow() const;

    // From now on the clock reads this instant and runs on from there.
    void startAt(int32_t dayNumber, int32_t timeOfDay);
    // Moves the clock on (or back, when negative). A held clock lets that much time pass for
    // every reading, steadyNow included.
    void advance(int64_t hundredths);
    // For tests: the clock stands at the instant it reads now, and moves only by startAt and
    // advance, until reset.
    void hold();
    bool held() const { return held_.load(); }
    // Back to the system clock, running.
    void reset();

    // The setting's text: "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS". Empty text resets.
    // Gives an error text when the setting cannot be read.
    std::optional<std::string> configure(std::string_view setting);

private:
    int64_t nowHundredths() const;  // local hundredths since 28 December 1800, 00:00
    std::atomic<int64_t> offset_{0};
    // A held clock's readings of the system's clocks, and the time let pass since (nanoseconds).
    std::atomic<bool> held_{false};
    std::atomic<int64_t> heldLocal_{0}, heldSteady_{0}, passed_{0};
};

Clock& clock();

// Milliseconds of a monotonic clock that is cheap to read and coarse by a few milliseconds: for
// ages of tens of milliseconds looked at on every step of a walk.
int64_t coarseMilliseconds();

// The machine's boot-time clock in milliseconds: it never steps (whatever the system clock or a
// clock setting does), it runs on through a suspend, and every process of the machine reads the
// same one. Ages measured by it between processes hold as long as the boot does.
int64_t bootMilliseconds();
// The identity of the machine's present boot, which the next boot changes; empty when the system
// does not tell it.
const std::string& bootIdentity();

// Day number of a calendar date (no range checks), for the clock's own use and its setting.
int32_t civilToDayNumber(int year, unsigned month, unsigned day);

// The instant a clock setting names ("YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS", 1801 to 2099),
// as a day number and a time of day; nothing when it names none.
struct ClockInstant {
    int32_t dayNumber;
    int32_t timeOfDay;
};
std::optional<ClockInstant> clockSettingInstant(std::string_view setting);

// Why a clock setting names no instant, for a message.
std::string clockSettingError(std::string_view setting);

}  // namespace vandara::platform
