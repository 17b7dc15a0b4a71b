// Turns the bytes a terminal sends for its keys into PC keystrokes (character code, scan code).
// Push-based: bytes and the time they came in, keys out through a callback; no terminal needed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard_queue.h"

namespace vandara::platform {

struct DecodedKey {
    Keystroke keystroke;
    bool ctrlBreak = false;  // Ctrl-C: the program's Ctrl-Break, no keystroke
    bool operator==(const DecodedKey&) const = default;
};

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const DecodedKey&)>;

    // How long a lone ESC, or the start of a sequence, waits for the rest. A terminal writes a
    // whole sequence at once, so this only has to cover a split read; a person's next key takes
    // longer.
    static constexpr std::chrono::milliseconds kEscapeTimeout{50};

    explicit KeyDecoder(Sink sink);

    // Bytes read from the terminal at `now`. Bytes still waiting from before are first settled
    // if their time-out has passed.
    void feed(std::string_view bytes, Clock::time_point now);

    // Settles waiting bytes whose time-out has passed: a complete key (a lone ESC is Esc, ESC O
    // is Alt-O) is given out, a cut-off sequence is dropped.
    void tick(Clock::time_point now);

    // When tick next has work: the time-out of the waiting bytes; nothing when none wait.
    std::optional<Clock::time_point> deadline() const;

private:
    void feedByte(unsigned char byte);
    void settle();

    Sink sink_;
    std::string pending_;          // the start of a sequence, waiting for more
    bool skipping_ = false;        // inside an unknown control sequence: dropped up to its end
    Clock::time_point lastByte_{};
};

}  // namespace vandara::platform
