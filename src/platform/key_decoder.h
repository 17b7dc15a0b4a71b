// Turns the bytes a terminal sends for its keys into PC keystrokes, for the local console and for
// every caller's line alike. Push-based: bytes and the instant they were read go in, keys come out
// through a callback; the clock is the caller's to give. A sequence (ESC [ parameters
// intermediates final byte, ESC O and a byte, ESC intermediates final byte, the Linux console's
// ESC [ [ and a letter, a UTF-8 character) is always taken whole: it gives its key from the table,
// or nothing, never its bytes typed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_table.h"

namespace vandara::platform {

// What differs between the console's terminal and a caller's.
struct KeyProfile {
    KeyLine line;  // which entries of the table hold
    // How long the start of a sequence (a lone ESC among them) waits for its rest.
    std::chrono::milliseconds restWait;
    bool utf8;  // bytes above 127 come as UTF-8 characters
    // Bytes are fed as they come in, so one fed after the wait came too late for what waits. When
    // they are fed only as the reader gets round to looking, only a look that found nothing (a
    // tick) settles what waits.
    bool fedAsTheyCome;
};

// A thread reads the console's terminal as its bytes come. A terminal writes a whole sequence at
// once, so the wait only has to cover a split read; a person's next key takes longer.
inline constexpr KeyProfile kConsoleKeys{KeyLine::Console, std::chrono::milliseconds(50), true, true};
// On a line the bytes of one sequence come a character time apart (33 ms at 300 bit/s), and the
// idle loop takes them from the pending input between the screens' work. The line has taken
// UTF-8 out already: its bytes above 127 are code page 437.
inline constexpr KeyProfile kCallerKeys{KeyLine::Caller, std::chrono::milliseconds(100), false, false};

class KeyDecoder {
public:
    // Only the differences between the instants given count, so any clock will do.
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const DecodedKey&)>;

    explicit KeyDecoder(const KeyProfile& profile, const KeyTable& table = standardKeyTable());

    // Bytes read at `now`; keys that end among them go to `sink`.
    void feed(std::string_view bytes, Clock::time_point now, const Sink& sink);

    // A look at `now` that found no bytes: bytes waiting longer than the wait are settled. A
    // complete key stands (a lone ESC is Esc; at the console ESC O is Alt-O); the start of a
    // sequence is dropped. A clock that went back settles them too.
    void tick(Clock::time_point now, const Sink& sink);

    // When tick next has work: nothing while no bytes wait.
    std::optional<Clock::time_point> deadline() const;
    // True while the start of a sequence waits for its rest.
    bool waiting() const { return !pending_.empty(); }
    // Drops what waits, as the input it came with was thrown away.
    void clear();

    const KeyProfile& profile() const { return profile_; }

private:
    enum class Next { More, Done, Before };
    Next next(unsigned char byte) const;
    void feedByte(unsigned char byte, const Sink& sink);
    void start(unsigned char byte, const Sink& sink);
    void append(unsigned char byte);
    void give(const Sink& sink);

    KeyProfile profile_;
    const KeyTable* table_;
    std::string pending_;    // the start of a sequence, waiting for more
    bool overlong_ = false;  // it grew longer than any key, and is dropped at its end
    size_t utf8Length_ = 0;  // the length of the UTF-8 character pending_ starts
    Clock::time_point lastByte_{};
};

}  // namespace vandara::platform
