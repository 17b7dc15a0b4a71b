// The character set of the caller's terminal, as the line speaks it: code page 437 bytes as they
// are, or each one's glyph as UTF-8. A probe finds out which a terminal takes: it asks where the
// cursor stands (in column 1 of its line), sends one character as UTF-8 and asks again; a move of
// one column means UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vandara::platform {

enum class Charset { Cp437, Utf8 };

// In the door's output, DLE (data link escape) before a byte marks it as a character to show,
// not to act on: the screen mirror sends a screen cell that holds a control byte (isControlByte)
// so. The line sends such a byte as its glyph to a UTF-8 terminal and as a blank to others, so
// that text stored by any writer cannot drive a caller's terminal.
constexpr uint8_t kGlyphEscape = 0x10;

class CallerCharset {
public:
    using Clock = std::chrono::steady_clock;
    // How long the probe waits for each answer; a terminal that gives none is taken for code page
    // 437, as a terminal that cannot place its cursor would fail the sign-on anyway.
    static constexpr auto kAnswerWait = std::chrono::milliseconds(1500);
    // How long the first bytes of a UTF-8 character wait for the rest before they stand alone.
    static constexpr auto kCharacterWait = std::chrono::milliseconds(100);

    Charset charset() const { return charset_; }
    // A set chosen by the line's setting: no probe changes it.
    void force(Charset charset);
    bool forced() const { return forced_; }

    // One byte of the door's output, as the caller's terminal is to get it.
    void encode(uint8_t byte, std::vector<uint8_t>& out);

    // Starts the probe (unless the set is forced or a probe ran already); what to send as it is.
    std::string startProbe(Clock::time_point now);
    bool probing() const { return probe_ != Probe::Idle && probe_ != Probe::Done; }

    // The caller's bytes: their keys go to `keys`, the probe's answers are taken out and what the
    // probe sends next goes to `send`. While the probe runs, keys wait for its end.
    void receive(std::span<const uint8_t> bytes, Clock::time_point now, std::vector<uint8_t>& keys, std::string& send);

    // When `expire` next has work: the probe's wait, or a UTF-8 character's.
    std::optional<Clock::time_point> deadline() const;
    void expire(Clock::time_point now, std::vector<uint8_t>& keys, std::string& send);

private:
    enum class Probe { Idle, FirstAnswer, SecondAnswer, Done };
    struct Position {
        int row = 0, col = 0;
    };

    void takeAnswers(Clock::time_point now, std::string& send);
    void finish(Charset found, int drawn, std::string& send);
    void releaseHeld(Clock::time_point now, std::vector<uint8_t>& keys);
    void decode(std::span<const uint8_t> bytes, Clock::time_point now, std::vector<uint8_t>& keys);
    void releasePartial(std::vector<uint8_t>& keys);

    Charset charset_ = Charset::Cp437;
    bool forced_ = false;
    bool glyphNext_ = false;  // the last byte of output was kGlyphEscape
    Probe probe_ = Probe::Idle;
    Position first_;
    Clock::time_point probeDeadline_{};
    std::vector<uint8_t> held_;     // the caller's bytes while the probe runs
    std::vector<uint8_t> partial_;  // the first bytes of a UTF-8 character
    size_t partialNeeds_ = 0;       // its length in all
    Clock::time_point partialSince_{};
};

}  // namespace vandara::platform
